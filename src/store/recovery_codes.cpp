/*
 * Keeps the recovery code rows, found by the hash of a code. A code is looked up while unused,
 * then marked used by a conditional update whose row count tells whether it was still available.
 * Replacing a batch takes a delete of the old rows followed by one insert for each new code.
 */
#include "store/recovery_codes.hpp"

namespace keldravine::store {

Result<CodeRow> unused_recovery_code(db::Connection& conn, std::string_view hash) {
  return conn.query_row(
      "SELECT key_salt, key_iterations, wrapped_recovery_key FROM recovery_codes WHERE hash = ? AND consumed = 0",
      {hash}, [](const db::Row& r) -> Result<CodeRow> {
        return CodeRow{KEL_TRY(r.opt_text(0)), KEL_TRY(r.opt_i64(1)), KEL_TRY(r.opt_text(2))};
      });
}

Result<std::int64_t> consume_recovery_code(db::Connection& conn, std::string_view hash) {
  // Test and mark are one statement, so a hash can be spent once: the first call answers 1, a
  // repeat answers 0. That 0 is a successful result, and the caller has to check it.
  return conn.execute("UPDATE recovery_codes SET consumed = 1 WHERE hash = ? AND consumed = 0", {hash});
}

Result<std::int64_t> count_unused_recovery_codes(db::Connection& conn, std::string_view hash) {
  return conn.query_row("SELECT COUNT(*) FROM recovery_codes WHERE hash = ? AND consumed = 0", {hash},
                        [](const db::Row& row) { return row.i64(0); });
}

// Used codes go as well as unused ones; an empty table is no error.
Status delete_recovery_codes(db::Connection& conn) {
  KEL_TRY_STATUS(conn.execute("DELETE FROM recovery_codes"));
  return {};
}

Status insert_recovery_code(db::Connection& conn, const RecoveryCodeRow& row) {
  KEL_TRY_STATUS(conn.execute("INSERT INTO recovery_codes (hash, consumed, key_salt, key_iterations, "
                              "wrapped_recovery_key) VALUES (?, 0, ?, ?, ?)",
                              {row.hash, row.key_salt, row.key_iterations, row.wrapped_recovery_key}));
  return {};
}

}  // namespace keldravine::store
