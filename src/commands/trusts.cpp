#include "commands/trusts.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.hpp"
#include "commands/trusts_support.hpp"
#include "db/transaction.hpp"
#include "base/clock.hpp"
#include "base/uuid.hpp"
#include "base/json.hpp"

namespace keldravine::commands {

namespace {

constexpr std::string_view kNewTrustSettings = R"({"auto_regenerate":true})";

// The categories a default configuration draws from, in the order the terms present them.
// Anything else (promoted amendment clauses, for one) is added by the user, never by default.
constexpr std::array<std::string_view, 6> kDefaultCategories = {"core",         "trustee",        "beneficiary",
                                                                "distribution", "administrative", "special"};

// A revocable trust must not declare itself irrevocable and the reverse; a custom trust states
// neither and leaves it to the drafter.
std::vector<std::string_view> excluded_templates(std::string_view trust_type) {
  if (trust_type == "living" || trust_type == "revocable") return {"irrevocability_statement"};
  if (trust_type == "irrevocable" || trust_type == "charitable" || trust_type == "testamentary" ||
      trust_type == "special_needs" || trust_type == "asset_protection") {
    return {"revocability_statement"};
  }
  if (trust_type == "custom") return {"revocability_statement", "irrevocability_statement"};
  return {};
}

json::Value clause_item(std::string_view clause_id, std::string_view category, int order) {
  json::Value item = json::Value::object();
  item["clause_id"] = std::string(clause_id);
  item["category"] = std::string(category);
  item["is_included"] = category == "core";
  item["custom_text"] = nullptr;
  item["order"] = order;
  return item;
}

}  // namespace

// The configuration stored with a new trust. The clause editor has a default list of its own
// (frontend/src/screens/clauses/clauseModel.ts, buildDefaultClauseList), for a trust whose stored
// configuration is missing or unreadable, and the two differ on purpose: this one leaves the
// excluded templates out, excludes nothing for a trust type it does not know, and falls back on a
// single "core_id" item when no template qualifies; the editor's keeps excluded templates in its
// list as not included, excludes both statements for a type it does not know (an empty type counts
// as "living"), and is only shown until the user's first change stores it. Each is what its own
// callers have always got, so neither may be made to follow the other.
std::string default_clause_config(const std::vector<TemplateCategory>& templates, std::string_view trust_type) {
  const auto excluded = excluded_templates(trust_type);
  json::Value items = json::Value::array();
  int order = 0;
  for (const auto category : kDefaultCategories) {
    for (const auto& row : templates) {
      if (row.category != category) continue;
      if (std::find(excluded.begin(), excluded.end(), row.id) != excluded.end()) continue;
      items.push_back(clause_item(row.id, category, ++order));
    }
  }
  if (items.empty()) items.push_back(clause_item("core_id", "core", 1));
  return json::dump(items);
}

Result<records::Trust> create_trust(db::Database& database, std::string name, std::string trust_type,
                                    std::optional<std::string> state, std::optional<std::string> effective_date) {
  records::Trust trust;
  trust.id = new_uuid_v4();
  trust.created_at = clock::now_rfc3339();
  trust.updated_at = trust.created_at;
  trust.name = std::move(name);
  trust.type = std::move(trust_type);
  trust.state = std::move(state);
  trust.established_date = effective_date;
  trust.effective_date = std::move(effective_date);
  trust.terms = std::nullopt;
  trust.is_draft = true;
  trust.is_encrypted = false;
  trust.trust_settings = std::string(kNewTrustSettings);
  trust.terms_notarized = false;

  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // One transaction: a process killed half-way must not leave a trust without its configuration
  // or its audit entry.
  KEL_TRY_STATUS(db::run_in_transaction(conn, [&]() -> Status {
    KEL_TRY_STATUS(store::insert_trust(conn, trust));

    // Without a stored configuration the clause commands fall back on their own; the trust stands.
    const auto clauses = default_clause_config(store::read_template_categories(conn), trust.type);
    logging::drop(logging::kCommands, "storing the default clause configuration",
                  store::insert_clause_config(conn, trust.id, clauses));

    store::audit(conn, trust.id, "create", "trust", trust.id, "Created trust: " + trust.name);
    return {};
  }));
  return trust;
}

Result<std::vector<records::Trust>> get_trusts(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  return store::read_trusts(*held);
}

Result<records::Trust> get_trust(db::Database& database, std::string id) {
  auto held = KEL_TRY(database.lock());
  return store::read_trust(*held, id);
}

Result<records::Trust> update_trust(db::Database& database, std::string id, std::optional<std::string> name,
                                    std::optional<std::string> trust_type, std::optional<std::string> state,
                                    std::optional<std::string> effective_date, std::optional<bool> is_draft) {
  const std::string now = clock::now_rfc3339();
  {
    auto held = KEL_TRY(database.lock());
    db::Connection& conn = *held;
    if (name) KEL_TRY_STATUS(store::set_trust_name(conn, id, *name, now));
    if (trust_type) KEL_TRY_STATUS(store::set_trust_type(conn, id, *trust_type, now));
    if (state) KEL_TRY_STATUS(store::set_trust_state(conn, id, *state, now));
    if (effective_date) KEL_TRY_STATUS(store::set_trust_effective_date(conn, id, *effective_date, now));
    if (is_draft) KEL_TRY_STATUS(store::set_trust_draft(conn, id, *is_draft, now));
    store::audit(conn, id, "update", "trust", id, "Updated trust: " + id);
  }
  return get_trust(database, std::move(id));
}

Status delete_trust(db::Database& database, std::string id) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  return db::run_in_transaction(conn, [&]() -> Status { return store::delete_trust_rows(conn, id); });
}

}  // namespace keldravine::commands
