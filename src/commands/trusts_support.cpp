#include "commands/trusts_support.hpp"

#include "base/clock.hpp"
#include "store/clause_configs.hpp"
#include "store/terms_sources.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands::detail {

namespace {

// The included clauses with their texts: an item's own text, else its template's for the
// trust's state, read in configuration order so the first missing template is the one reported.
Result<records::TermsSources> read_terms_sources(db::Connection& conn, std::string_view trust_id) {
  // A trust that cannot be read simply has no state; the configuration read reports it.
  const auto state = store::read_trust_state(conn, trust_id);
  const auto configuration = KEL_TRY(store::read_clause_config(conn, trust_id));
  records::TermsSources sources;
  for (auto& clause : KEL_TRY(services::terms::included_clauses(configuration))) {
    std::string text;
    if (clause.custom_text) {
      text = std::move(*clause.custom_text);
    } else {
      text = services::terms::default_terms(KEL_TRY(store::read_clause_template(conn, clause.clause_id)), state);
    }
    sources.clauses.push_back(records::TermsClause{clause.order, std::move(text)});
  }
  // Amendment clauses that cannot be read leave the terms without them rather than failing.
  if (auto amendments = store::read_included_amendment_clauses(conn, trust_id)) {
    sources.amendments = std::move(*amendments);
  }
  return sources;
}

}  // namespace

Result<std::string> generate_terms(db::Connection& conn, std::string_view trust_id) {
  return services::terms::raw_terms(KEL_TRY(read_terms_sources(conn, trust_id)));
}

Result<std::string> generate_filled_terms(db::Connection& conn, std::string_view trust_id, bool reveal) {
  const auto sources = KEL_TRY(read_terms_sources(conn, trust_id));
  return services::terms::filled_terms(sources, KEL_TRY(placeholder_values(conn, trust_id, reveal)));
}

Result<services::PlaceholderMap> placeholder_values(db::Connection& conn, std::string_view trust_id, bool reveal) {
  return services::terms::build_entity_data(KEL_TRY(store::read_placeholder_sources(conn, trust_id)), reveal);
}

Status check_and_regenerate(db::Connection& conn, std::string_view trust_id) {
  const auto auto_regenerate = KEL_TRY(store::read_auto_regenerate(conn, trust_id));
  if (auto_regenerate != 1) return {};
  auto terms = generate_terms(conn, trust_id);
  if (!terms) return {};
  return store::set_trust_terms(conn, trust_id, *terms, clock::now_rfc3339());
}

Status regenerate_terms_after_entity_change(db::Connection& conn, std::string_view trust_id) {
  return check_and_regenerate(conn, trust_id);
}

}  // namespace keldravine::commands::detail
