/*
 * Writes audit entries and lists them newest first. Commands call audit, which goes through
 * AuditLog::log to insert_entry and turns a failure into a log line. Entries for the system trust
 * id take a detour in log that switches foreign key checks off around the insert, which changes
 * the shared connection for that moment.
 */
#include "store/audit_log.hpp"

#include "base/clock.hpp"
#include "base/logging.hpp"
#include "base/uuid.hpp"

namespace keldravine::store {

namespace {

// The seven placeholders are filled by position, so this column list and the bind_all list in
// insert_entry must keep the same order.
constexpr std::string_view kInsert =
    "INSERT INTO audit_logs (id, trust_id, action, entity_type, entity_id, details, timestamp) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";

Status insert_entry(db::Connection& conn, std::string_view trust_id, std::string_view action,
                    std::string_view entity_type, std::string_view entity_id, std::string_view details) {
  const std::string id = new_uuid_v4();
  const std::string timestamp = clock::now_rfc3339();
  auto statement = conn.prepare(kInsert);
  if (!statement) return std::unexpected(statement.error());
  KEL_TRY_STATUS(statement->bind_all({id, trust_id, action, entity_type, entity_id, details, timestamp}));
  // An INSERT without RETURNING gives no rows, so one step runs it to the end and only its error
  // matters.
  auto done = statement->step();
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace

Status AuditLog::log(db::Connection& conn, std::string_view trust_id, std::string_view action,
                         std::string_view entity_type, std::string_view entity_id,
                         std::optional<std::string> details) {
  const std::string text = details ? std::move(*details) : std::string();
  // Entries for an actual trust are inserted with the connection's foreign key setting as it
  // stands.
  if (trust_id != kSystemTrustId) return insert_entry(conn, trust_id, action, entity_type, entity_id, text);

  // Entries about the application name no trust, but audit_logs.trust_id references trusts. The
  // pragma only takes effect outside a transaction, and is switched back on whatever the insert
  // did; inside a caller's transaction the insert is refused like any other dangling id.
  if (conn.in_transaction()) return insert_entry(conn, trust_id, action, entity_type, entity_id, text);
  KEL_TRY_STATUS(conn.exec_batch("PRAGMA foreign_keys = OFF"));
  auto inserted = insert_entry(conn, trust_id, action, entity_type, entity_id, text);
  auto restored = conn.exec_batch("PRAGMA foreign_keys = ON");
  if (!inserted) return inserted;
  return restored;
}

Result<std::vector<records::AuditLogEntry>> AuditLog::entries(db::Connection& conn,
                                                              const std::optional<std::string>& trust_id,
                                                              std::int64_t limit) {
  const std::int64_t rows_wanted = limit;
  constexpr std::string_view kColumns = "SELECT id, trust_id, action, entity_type, entity_id, details, timestamp FROM audit_logs";
  // The limit is ?2 when a trust is given and ?1 when not, which the binds below must follow.
  // SQLite reads a negative LIMIT as no limit, and 0 gives an empty list.
  auto statement = KEL_TRY(conn.prepare(
      trust_id ? std::string(kColumns) + " WHERE trust_id = ?1 ORDER BY timestamp DESC LIMIT ?2"
               : std::string(kColumns) + " ORDER BY timestamp DESC LIMIT ?1"));
  if (trust_id) {
    KEL_TRY_STATUS(statement.bind(1, *trust_id));
    KEL_TRY_STATUS(statement.bind(2, rows_wanted));
  } else {
    KEL_TRY_STATUS(statement.bind(1, rows_wanted));
  }

  std::vector<records::AuditLogEntry> entries;
  auto first = statement.step();
  // Only a failure on the first step is returned as an error; from the second step on, the rows
  // already read are kept.
  if (!first) return std::unexpected(first.error());
  for (bool has_row = *first; has_row;) {
    const auto row = statement.row();
    auto id = row.text(0), trust = row.text(1), action = row.text(2), entity_type = row.text(3),
         entity_id = row.text(4), details = row.text(5), timestamp = row.text(6);
    // A row with a value that is not text (a NULL details written outside the system) is left out.
    if (id && trust && action && entity_type && entity_id && details && timestamp) {
      entries.push_back({std::move(*id), std::move(*trust), std::move(*action), std::move(*entity_type),
                         std::move(*entity_id), std::move(*details), std::move(*timestamp)});
    }
    auto next = statement.step();
    if (!next) break;  // a failure while stepping ends the list with what was read
    has_row = *next;
  }
  // Rows left out above still count towards the LIMIT, so 50 wanted with 2 unreadable gives 48
  // entries even when older ones exist.
  return entries;
}

void audit(db::Connection& conn, std::string_view trust_id, std::string_view action, std::string_view entity_type,
           std::string_view entity_id, std::string details) {
  const auto written = AuditLog::log(conn, trust_id, action, entity_type, entity_id, std::move(details));
  if (!written) {
    // The description is built only on failure and names the action and entity type, not the
    // details text.
    const std::string what = "the audit entry " + std::string(action) + " " + std::string(entity_type);
    logging::drop(logging::kDb, what, written);
  }
}

}  // namespace keldravine::store
