#include "services/audit_service.hpp"

#include "lib/clock.hpp"
#include "lib/uuid.hpp"

namespace keldravine::services {

namespace {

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
  auto done = statement->step();
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace

Status AuditService::log(db::Connection& conn, std::string_view trust_id, std::string_view action,
                         std::string_view entity_type, std::string_view entity_id,
                         std::optional<std::string> details) {
  const std::string text = details ? std::move(*details) : std::string();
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

}  // namespace keldravine::services
