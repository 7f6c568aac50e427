#include "commands/terms.hpp"

#include "lib/clock.hpp"
#include "services/terms_service.hpp"

namespace keldravine::commands {

Result<std::string> generate_terms_command(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  return services::TermsService(*held).generate_terms(trust_id);
}

Result<std::string> generate_terms_preview_command(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  return services::TermsService(*held).generate_final_terms_with_values(trust_id, /*reveal=*/false);
}

Status update_trust_terms(db::Database& database, const std::string& trust_id, const std::string& terms) {
  auto held = KEL_TRY(database.lock());
  const auto now = clock::now_rfc3339();
  KEL_TRY_STATUS(held->execute("UPDATE trusts SET terms = ?1, updated_at = ?2 WHERE id = ?3", {terms, now, trust_id}));
  return {};
}

Status update_trust_terms_notarized(db::Database& database, const std::string& trust_id, bool notarized) {
  auto held = KEL_TRY(database.lock());
  const auto now = clock::now_rfc3339();
  KEL_TRY_STATUS(held->execute("UPDATE trusts SET terms_notarized = ?1, updated_at = ?2 WHERE id = ?3",
                               {notarized ? 1 : 0, now, trust_id}));
  return {};
}

Status check_and_regenerate(db::Connection& conn, std::string_view trust_id) {
  const auto auto_regenerate = KEL_TRY(conn.query_row("SELECT COALESCE(auto_regenerate, 1) FROM trusts WHERE id = ?",
                                                      {trust_id}, [](const db::Row& row) { return row.i32(0); }));
  if (auto_regenerate != 1) return {};
  auto terms = services::TermsService(conn).generate_terms(trust_id);
  if (!terms) return {};
  const auto now = clock::now_rfc3339();
  KEL_TRY_STATUS(conn.execute("UPDATE trusts SET terms = ?, updated_at = ? WHERE id = ?", {*terms, now, trust_id}));
  return {};
}

}  // namespace keldravine::commands
