/*
 * Runs single statements against two tables: one holds a trust's clause text, the other its staged
 * copies. The text is passed through as it stands and is not parsed here. No function here starts
 * a transaction, so moving a staged copy over (read_newest_staged, replace_clause_config,
 * delete_staged) is one unit only inside a transaction of the caller.
 */
#include "store/clause_configs.hpp"

namespace keldravine::store {

namespace {

Result<std::string> first_text(const db::Row& row) { return row.text(0); }

}  // namespace

Result<std::string> read_clause_config(db::Connection& conn, std::string_view trust_id) {
  return conn.query_row("SELECT clauses FROM trust_clause_configs WHERE trust_id = ?", {trust_id}, first_text);
}

Status upsert_clause_config(db::Connection& conn, std::string_view trust_id, std::string_view clauses) {
  // An update alone would answer success for a trust without a row and keep nothing.
  KEL_TRY_STATUS(conn.execute(
      "INSERT INTO trust_clause_configs (trust_id, clauses) VALUES (?, ?) "
      "ON CONFLICT(trust_id) DO UPDATE SET clauses = excluded.clauses",
      {trust_id, clauses}));
  return {};
}

// SQLite deletes the conflicting row and inserts a new one, so a column not listed here falls back
// to its default; upsert_clause_config changes `clauses` in place instead.
Status replace_clause_config(db::Connection& conn, std::string_view trust_id, std::string_view clauses) {
  KEL_TRY_STATUS(
      conn.execute("INSERT OR REPLACE INTO trust_clause_configs (trust_id, clauses) VALUES (?, ?)", {trust_id, clauses}));
  return {};
}

Result<std::string> read_newest_staged(db::Connection& conn, std::string_view trust_id) {
  // The greatest created_at wins, so insert_staged needs timestamps in one format that sorts by
  // time.
  return conn.query_row(
      "SELECT clauses FROM trust_clause_configs_temp WHERE trust_id = ? ORDER BY created_at DESC LIMIT 1", {trust_id},
      first_text);
}

Status insert_staged(db::Connection& conn, std::string_view id, std::string_view trust_id, std::string_view clauses,
                     std::string_view created_at) {
  KEL_TRY_STATUS(conn.execute(
      "INSERT OR REPLACE INTO trust_clause_configs_temp (id, trust_id, clauses, created_at) VALUES (?, ?, ?, ?)",
      {id, trust_id, clauses, created_at}));
  return {};
}

Status delete_staged(db::Connection& conn, std::string_view trust_id) {
  KEL_TRY_STATUS(conn.execute("DELETE FROM trust_clause_configs_temp WHERE trust_id = ?", {trust_id}));
  return {};
}

bool staging_table_exists(db::Connection& conn) {
  // COUNT(*) answers a row even when nothing matches, so a missing table reads as 0 and not as an
  // error.
  auto tables = conn.query_row(
      "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='trust_clause_configs_temp'", {},
      [](const db::Row& row) { return row.i64(0); });
  return tables && *tables != 0;
}

Result<std::int64_t> count_staged(db::Connection& conn, std::string_view trust_id) {
  return conn.query_row("SELECT COUNT(*) FROM trust_clause_configs_temp WHERE trust_id = ?", {trust_id},
                        [](const db::Row& row) { return row.i64(0); });
}

}  // namespace keldravine::store
