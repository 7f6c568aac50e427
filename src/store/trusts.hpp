#pragma once

// The trusts table, and what goes with a trust as a whole: its first clause configuration, the
// template list it is built from, and the delete of everything that hangs off it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "records/trust.hpp"

namespace keldravine::store {

// The trust of that id; not_found when there is none.
Result<records::Trust> read_trust(db::Connection& conn, std::string_view trust_id);
// Every trust, the most recently changed first.
Result<std::vector<records::Trust>> read_trusts(db::Connection& conn);

// Every trust in table order, as the backup writes them.
Result<std::vector<records::Trust>> read_trusts_in_table_order(db::Connection& conn);

Status insert_trust(db::Connection& conn, const records::Trust& trust);

// One descriptive field at a time, each also setting updated_at to `now`.
Status set_trust_name(db::Connection& conn, std::string_view id, std::string_view name, std::string_view now);
Status set_trust_type(db::Connection& conn, std::string_view id, std::string_view type, std::string_view now);
Status set_trust_state(db::Connection& conn, std::string_view id, std::string_view state, std::string_view now);
// The established date is the first effective date the trust ever had.
Status set_trust_effective_date(db::Connection& conn, std::string_view id, std::string_view date,
                                std::string_view now);
Status set_trust_draft(db::Connection& conn, std::string_view id, bool is_draft, std::string_view now);
Status set_trust_settings(db::Connection& conn, std::string_view id, std::string_view settings);

// The stored terms text. set_trust_terms also marks the trust changed; replace_trust_terms (an
// amendment's terms put back) leaves updated_at as it was.
Status set_trust_terms(db::Connection& conn, std::string_view id, std::string_view terms, std::string_view now);
Status replace_trust_terms(db::Connection& conn, std::string_view id, std::string_view terms);
Status set_trust_terms_notarized(db::Connection& conn, std::string_view id, bool notarized, std::string_view now);
// The trust's auto_regenerate column, 1 when NULL.
Result<std::int32_t> read_auto_regenerate(db::Connection& conn, std::string_view id);

// Marks the trust as changed by one of its entities.
Status touch_trust(db::Connection& conn, std::string_view trust_id, std::string_view now);

// Removes the trust and every row that names it, children first; the caller's transaction keeps
// it whole.
Status delete_trust_rows(db::Connection& conn, std::string_view trust_id);

// One clause template as the default configuration sees it.
struct TemplateCategory {
  std::string id;
  std::string category;
};

// Templates listed by category and then id. Templates whose id or category is not text are left
// out, and a failing step keeps what was read so far.
std::vector<TemplateCategory> read_template_categories(db::Connection& conn);

// The configuration a new trust starts with.
Status insert_clause_config(db::Connection& conn, std::string_view trust_id, std::string_view clauses);

}  // namespace keldravine::store
