/*
 * Each command takes the database lock, passes the held connection to the shared terms helpers or
 * the store, and returns their result, or the lock's error when it fails. The generating commands
 * only hand text back; it becomes the trust's stored terms through update_trust_terms, which
 * stamps the write with the current time.
 */
#include "commands/terms.hpp"

#include "base/clock.hpp"
#include "commands/trusts_support.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

Result<std::string> generate_terms_command(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  return detail::generate_terms(*held, trust_id);
}

Result<std::string> generate_terms_preview_command(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  return detail::generate_filled_terms(*held, trust_id, /*reveal=*/false);
}

Status update_trust_terms(db::Database& database, const std::string& trust_id, const std::string& terms) {
  auto held = KEL_TRY(database.lock());
  return store::set_trust_terms(*held, trust_id, terms, clock::now_rfc3339());
}

Status update_trust_terms_notarized(db::Database& database, const std::string& trust_id, bool notarized) {
  auto held = KEL_TRY(database.lock());
  return store::set_trust_terms_notarized(*held, trust_id, notarized, clock::now_rfc3339());
}

}  // namespace keldravine::commands
