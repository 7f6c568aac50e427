#include "commands/clause_configs.hpp"

#include "commands/terms.hpp"
#include "lib/clock.hpp"
#include "lib/uuid.hpp"
#include "records/json.hpp"

namespace keldravine::commands {

namespace {

constexpr std::string_view kNewestStaged =
    "SELECT clauses FROM trust_clause_configs_temp WHERE trust_id = ? ORDER BY created_at DESC LIMIT 1";

Result<std::string> newest_staged(db::Connection& conn, std::string_view trust_id) {
  return conn.query_row(kNewestStaged, {trust_id}, [](const db::Row& row) { return row.text(0); });
}

std::string clauses_answer(json::Value clauses) {
  json::Value answer = json::Value::object();
  answer["clauses"] = std::move(clauses);
  return json::dump(answer);
}

}  // namespace

Result<std::string> get_trust_clause_configs(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto clauses = held->query_row("SELECT clauses FROM trust_clause_configs WHERE trust_id = ?", {trust_id},
                                 [](const db::Row& row) { return row.text(0); });
  return clauses_answer(clauses ? std::move(*clauses) : std::string("[]"));
}

Status save_trust_clause_configs(db::Database& database, const std::string& trust_id, const std::string& clauses) {
  auto held = KEL_TRY(database.lock());
  // An update alone would answer success for a trust without a row and keep nothing.
  KEL_TRY_STATUS(held->execute(
      "INSERT INTO trust_clause_configs (trust_id, clauses) VALUES (?, ?) "
      "ON CONFLICT(trust_id) DO UPDATE SET clauses = excluded.clauses",
      {trust_id, clauses}));
  return {};
}

Status save_temp_clause_configs(db::Database& database, const std::string& trust_id, const std::string& clauses) {
  auto held = KEL_TRY(database.lock());
  const auto id = new_uuid_v4();
  const auto now = clock::now_rfc3339();
  KEL_TRY_STATUS(held->execute(
      "INSERT OR REPLACE INTO trust_clause_configs_temp (id, trust_id, clauses, created_at) VALUES (?, ?, ?, ?)",
      {id, trust_id, clauses, now}));
  return {};
}

Result<std::string> get_temp_clause_configs(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto clauses = newest_staged(*held, trust_id);
  return clauses_answer(clauses ? json::Value(std::move(*clauses)) : json::Value(nullptr));
}

Result<bool> check_temp_exists(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto tables = held->query_row(
      "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='trust_clause_configs_temp'", {},
      [](const db::Row& row) { return row.i64(0); });
  if (!tables || *tables == 0) return false;
  const auto staged = KEL_TRY(held->query_row("SELECT COUNT(*) FROM trust_clause_configs_temp WHERE trust_id = ?",
                                              {trust_id}, [](const db::Row& row) { return row.i64(0); }));
  return staged > 0;
}

Status flush_temp_to_final(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto clauses = newest_staged(*held, trust_id);
  if (!clauses) {
    // Nothing staged is no error; a failing read is.
    if (clauses.error().is_not_found()) return {};
    return std::unexpected(std::move(clauses).error());
  }
  KEL_TRY_STATUS(held->execute("INSERT OR REPLACE INTO trust_clause_configs (trust_id, clauses) VALUES (?, ?)",
                               {trust_id, *clauses}));
  KEL_TRY_STATUS(held->execute("DELETE FROM trust_clause_configs_temp WHERE trust_id = ?", {trust_id}));
  return check_and_regenerate(*held, trust_id);
}

}  // namespace keldravine::commands
