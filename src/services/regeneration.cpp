/*
 * Reads the trust's flag, generates the terms and stores them with the current time, in that
 * order, so a flag that is off costs no generation and a failed one writes nothing.
 */
#include "services/regeneration.hpp"

#include "base/clock.hpp"
#include "services/terms_service.hpp"
#include "store/trusts.hpp"

namespace keldravine::services {

Status check_and_regenerate(db::Connection& conn, std::string_view trust_id) {
  const auto auto_regenerate = KEL_TRY(store::read_auto_regenerate(conn, trust_id));
  if (auto_regenerate != 1) return {};
  auto terms = TermsService(conn).generate_terms(trust_id);
  if (!terms) return {};
  return store::set_trust_terms(conn, trust_id, *terms, clock::now_rfc3339());
}

Status regenerate_terms_after_entity_change(db::Connection& conn, std::string_view trust_id) {
  return check_and_regenerate(conn, trust_id);
}

}  // namespace keldravine::services
