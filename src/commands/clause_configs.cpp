/*
 * Keeps a trust's clause configuration in two places, a final text and any number of staged
 * copies, and moves the newest staged copy to the final place on request. The texts pass through
 * unparsed. Only the flush touches both places, and it ends by having the trust's terms
 * regenerated.
 */
#include "commands/clause_configs.hpp"

#include "base/clock.hpp"
#include "base/uuid.hpp"
#include "base/json.hpp"
#include "commands/trusts_support.hpp"
#include "store/clause_configs.hpp"

namespace keldravine::commands {

namespace {

// The configuration goes in as a JSON string or null, not as nested JSON: the text [] comes out as
// {"clauses":"[]"}, so the caller has to parse it a second time.
std::string clauses_answer(json::Value clauses) {
  json::Value answer = json::Value::object();
  answer["clauses"] = std::move(clauses);
  return json::dump(answer);
}

}  // namespace

Result<std::string> get_trust_clause_configs(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  // Not wrapped in KEL_TRY: a failed read is answered with "[]" just as a missing row is.
  auto clauses = store::read_clause_config(*held, trust_id);
  return clauses_answer(clauses ? std::move(*clauses) : std::string("[]"));
}

Status save_trust_clause_configs(db::Database& database, const std::string& trust_id, const std::string& clauses) {
  auto held = KEL_TRY(database.lock());
  return store::upsert_clause_config(*held, trust_id, clauses);
}

Status save_temp_clause_configs(db::Database& database, const std::string& trust_id, const std::string& clauses) {
  auto held = KEL_TRY(database.lock());
  // A fresh id for each save lets several staged copies of one trust stand side by side.
  const auto id = new_uuid_v4();
  const auto now = clock::now_rfc3339();
  return store::insert_staged(*held, id, trust_id, clauses, now);
}

Result<std::string> get_temp_clause_configs(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto clauses = store::read_newest_staged(*held, trust_id);
  // A failed read also ends up as null here, unlike in flush_temp_to_final, which tells the two
  // apart.
  return clauses_answer(clauses ? json::Value(std::move(*clauses)) : json::Value(nullptr));
}

Result<bool> check_temp_exists(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  // Counting needs the staging table, so its absence is answered first, as "nothing staged".
  if (!store::staging_table_exists(*held)) return false;
  return KEL_TRY(store::count_staged(*held, trust_id)) > 0;
}

Status flush_temp_to_final(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto clauses = store::read_newest_staged(*held, trust_id);
  if (!clauses) {
    // Nothing staged is no error; a failing read is.
    if (clauses.error().is_not_found()) return {};
    return std::unexpected(std::move(clauses).error());
  }
  // Stored before the staged copies are deleted, so a failed replace leaves them for another try.
  KEL_TRY_STATUS(store::replace_clause_config(*held, trust_id, *clauses));
  KEL_TRY_STATUS(store::delete_staged(*held, trust_id));
  return detail::check_and_regenerate(*held, trust_id);
}

}  // namespace keldravine::commands
