#include "commands/grantor_versions.hpp"

#include <utility>

#include "commands/regeneration.hpp"
#include "commands/trusts_support.hpp"
#include "lib/clock.hpp"
#include "lib/uuid.hpp"

namespace keldravine::commands {

namespace {

std::string version_columns() { return records::select_columns<records::GrantorVersion>(); }

Result<records::GrantorVersion> read_version(const db::Row& row) {
  return records::read_row<records::GrantorVersion>(row);
}

Result<std::string> grantor_trust(db::Connection& conn, std::string_view grantor_id) {
  auto trust_id = conn.query_row("SELECT trust_id FROM grantors WHERE id = ?", {grantor_id},
                                 [](const db::Row& row) { return row.text(0); });
  if (!trust_id) return fail("Grantor not found: " + trust_id.error());
  return trust_id;
}

}  // namespace

Result<records::GrantorVersion> snapshot_grantor_internal(db::Connection& conn, std::string_view grantor_id,
                                                          std::string_view trust_id) {
  records::GrantorVersion version;
  version.created_at = clock::now_rfc3339();
  // Numbering again from 1 after a failed read would give two versions the same number.
  version.version = 1 + KEL_TRY(conn.query_row("SELECT COALESCE(MAX(version), 0) FROM grantor_versions WHERE "
                                               "grantor_id = ?",
                                               {grantor_id}, [](const db::Row& row) { return row.i32(0); }));
  KEL_TRY_STATUS(conn.query_row(
      "SELECT name, address, city, state, zip, email, phone, conditions FROM grantors WHERE id = ?", {grantor_id},
      [&](const db::Row& row) -> Status {
        version.name = KEL_TRY(row.text(0));
        version.address = KEL_TRY(row.opt_text(1));
        version.city = KEL_TRY(row.opt_text(2));
        version.state = KEL_TRY(row.opt_text(3));
        version.zip = KEL_TRY(row.opt_text(4));
        version.email = KEL_TRY(row.opt_text(5));
        version.phone = KEL_TRY(row.opt_text(6));
        version.conditions = KEL_TRY(row.opt_text(7));
        return {};
      }));
  version.id = new_uuid_v4();
  version.grantor_id = std::string(grantor_id);
  KEL_TRY(conn.execute("INSERT INTO grantor_versions (id, grantor_id, version, name, address, city, state, zip, "
                       "email, phone, conditions, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                       "?11, ?12)",
                       {version.id, version.grantor_id, version.version, version.name, version.address,
                        version.city, version.state, version.zip, version.email, version.phone,
                        version.conditions, version.created_at}));
  detail::audit(conn, trust_id, "create", "grantor_version", version.id,
                "Created grantor version " + std::to_string(version.version));
  return version;
}

Result<records::GrantorVersion> create_grantor_version(db::Database& database, std::string grantor_id) {
  auto held = KEL_TRY(database.lock());
  const auto trust_id = KEL_TRY(grantor_trust(*held, grantor_id));
  return snapshot_grantor_internal(*held, grantor_id, trust_id);
}

Result<std::vector<records::GrantorVersion>> get_grantor_versions(db::Database& database, std::string grantor_id,
                                                                  std::string entity_type) {
  auto held = KEL_TRY(database.lock());
  auto versions = KEL_TRY(held->query_all("SELECT " + version_columns() +
                                              " FROM grantor_versions WHERE grantor_id = ? ORDER BY version DESC",
                                          {grantor_id}, read_version));
  detail::decrypt_on_read(versions, entity_type);
  return versions;
}

Result<records::GrantorVersion> restore_grantor_version(db::Database& database, std::string version_id) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const std::string now = clock::now_rfc3339();
  const auto version = KEL_TRY(conn.query_row(
      "SELECT " + version_columns() + " FROM grantor_versions WHERE id = ?", {version_id}, read_version));
  const auto trust_id = KEL_TRY(grantor_trust(conn, version.grantor_id));
  // The details being replaced become the newest version, so a restore can itself be undone.
  KEL_TRY(snapshot_grantor_internal(conn, version.grantor_id, trust_id));
  KEL_TRY(conn.execute(
      "UPDATE grantors SET name=?1,address=?2,city=?3,state=?4,zip=?5,email=?6,phone=?7,conditions=?8,"
      "updated_at=?9 WHERE id=?10",
      {version.name, version.address, version.city, version.state, version.zip, version.email, version.phone,
       version.conditions, now, version.grantor_id}));
  KEL_TRY_STATUS(detail::touch_trust(conn, trust_id, now));
  (void)regenerate_terms_after_entity_change(conn, trust_id);
  detail::audit(conn, trust_id, "restore", "grantor_version", version_id,
                "Restored grantor " + version.grantor_id + " to version " + std::to_string(version.version));
  return version;
}

}  // namespace keldravine::commands
