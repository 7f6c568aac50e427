/*
 * Keeps a grantor's earlier details as numbered rows and can write one of them back.
 * snapshot_grantor copies the current row into a new version, the two readers fetch versions, and
 * restore_grantor_details overwrites the grantor from one. Restoring takes no snapshot itself, so
 * the details it replaces are kept only if snapshot_grantor ran before it. Values pass through
 * without being encrypted or decrypted.
 */
#include "store/grantor_versions.hpp"

#include "base/clock.hpp"
#include "base/uuid.hpp"

namespace keldravine::store {

namespace {

// The column list and read_version are both derived from the same record type, which keeps the
// SELECT and the reader in the same order.
std::string version_columns() { return records::select_columns<records::GrantorVersion>(); }

Result<records::GrantorVersion> read_version(const db::Row& row) {
  return records::read_row<records::GrantorVersion>(row);
}

}  // namespace

Result<std::string> grantor_trust_id(db::Connection& conn, std::string_view grantor_id) {
  return conn.query_row("SELECT trust_id FROM grantors WHERE id = ?", {grantor_id},
                        [](const db::Row& row) { return row.text(0); });
}

// The next number is one above the highest stored: versions 1, 2 and 3 give 4, and no versions
// give 0 + 1 = 1. The two reads and the insert are separate statements, so a caller that needs
// them to see one state must hold a transaction around them.
Result<records::GrantorVersion> snapshot_grantor(db::Connection& conn, std::string_view grantor_id) {
  records::GrantorVersion version;
  version.created_at = clock::now_rfc3339();
  // Numbering again from 1 after a failed read would give two versions the same number.
  version.version = 1 + KEL_TRY(conn.query_row("SELECT COALESCE(MAX(version), 0) FROM grantor_versions WHERE "
                                               "grantor_id = ?",
                                               {grantor_id}, [](const db::Row& row) { return row.i32(0); }));
  KEL_TRY_STATUS(conn.query_row(
      "SELECT name, address, city, state, zip, email, phone, conditions FROM grantors WHERE id = ?", {grantor_id},
      [&](const db::Row& row) -> Status {
        using records::GrantorVersion;
        // The members are filled by position and must stay in the order of the SELECT above. A
        // grantor that does not exist fails here, before anything is inserted.
        return records::read_members(row, version, &GrantorVersion::name, &GrantorVersion::address,
                                     &GrantorVersion::city, &GrantorVersion::state, &GrantorVersion::zip,
                                     &GrantorVersion::email, &GrantorVersion::phone, &GrantorVersion::conditions);
      }));
  version.id = new_uuid_v4();
  version.grantor_id = std::string(grantor_id);
  KEL_TRY(conn.execute("INSERT INTO grantor_versions (id, grantor_id, version, name, address, city, state, zip, "
                       "email, phone, conditions, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                       "?11, ?12)",
                       {version.id, version.grantor_id, version.version, version.name, version.address,
                        version.city, version.state, version.zip, version.email, version.phone,
                        version.conditions, version.created_at}));
  return version;
}

Result<std::vector<records::GrantorVersion>> read_grantor_versions(db::Connection& conn, std::string_view grantor_id) {
  return conn.query_all("SELECT " + version_columns() + " FROM grantor_versions WHERE grantor_id = ? ORDER BY version DESC",
                        {grantor_id}, read_version);
}

Result<records::GrantorVersion> read_grantor_version(db::Connection& conn, std::string_view version_id) {
  return conn.query_row("SELECT " + version_columns() + " FROM grantor_versions WHERE id = ?", {version_id},
                        read_version);
}

// The grantor is taken from the version itself, so the caller cannot pair a version with another
// grantor. The grantor's id and trust stay as they are, and updated_at becomes `now`, not the time
// of the snapshot.
Status restore_grantor_details(db::Connection& conn, const records::GrantorVersion& version, std::string_view now) {
  KEL_TRY(conn.execute(
      "UPDATE grantors SET name=?1,address=?2,city=?3,state=?4,zip=?5,email=?6,phone=?7,conditions=?8,"
      "updated_at=?9 WHERE id=?10",
      {version.name, version.address, version.city, version.state, version.zip, version.email, version.phone,
       version.conditions, now, version.grantor_id}));
  return {};
}

}  // namespace keldravine::store
