#include "commands/trusts.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "commands/trusts_support.hpp"
#include "db/transaction.hpp"
#include "lib/clock.hpp"
#include "lib/uuid.hpp"
#include "records/catalogue.hpp"
#include "records/json.hpp"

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

// Templates whose id or category is not text are left out, and a failing step keeps what was
// read so far: a trust is still created with whatever configuration can be built.
std::vector<TemplateCategory> read_template_categories(db::Connection& conn) {
  std::vector<TemplateCategory> templates;
  auto stmt = conn.prepare("SELECT id, category FROM templates ORDER BY category, id");
  if (!stmt) return templates;
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row || !*has_row) break;
    const auto row = stmt->row();
    auto id = row.text(0);
    auto category = row.text(1);
    if (!id || !category) continue;
    templates.push_back({std::move(*id), std::move(*category)});
  }
  return templates;
}

}  // namespace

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

namespace {

Result<records::Trust> read_trust(const db::Row& row) { return records::read_row<records::Trust>(row); }

}  // namespace

Result<records::Trust> get_trust_internal(db::Connection& conn, std::string_view trust_id) {
  const std::string sql = "SELECT " + records::select_columns<records::Trust>() + " FROM trusts WHERE id = ?1";
  return conn.query_row(sql, {trust_id}, read_trust);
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
    KEL_TRY(conn.execute(
        "INSERT INTO trusts (id, name, type, state, created_at, updated_at, established_date, is_draft, "
        "is_encrypted, effective_date, trust_settings) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
        {trust.id, trust.name, trust.type, trust.state, trust.created_at, trust.updated_at, trust.established_date, 1,
         0, trust.effective_date, *trust.trust_settings}));

    // Without a stored configuration the clause commands fall back on their own; the trust stands.
    const auto clauses = default_clause_config(read_template_categories(conn), trust.type);
    (void)conn.execute("INSERT INTO trust_clause_configs (trust_id, clauses) VALUES (?1, ?2)", {trust.id, clauses});

    detail::audit(conn, trust.id, "create", "trust", trust.id, "Created trust: " + trust.name);
    return {};
  }));
  return trust;
}

Result<std::vector<records::Trust>> get_trusts(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  const std::string sql =
      "SELECT " + records::select_columns<records::Trust>() + " FROM trusts ORDER BY updated_at DESC";
  return held->query_all(sql, {}, read_trust);
}

Result<records::Trust> get_trust(db::Database& database, std::string id) {
  auto held = KEL_TRY(database.lock());
  return get_trust_internal(*held, id);
}

Result<records::Trust> update_trust(db::Database& database, std::string id, std::optional<std::string> name,
                                    std::optional<std::string> trust_type, std::optional<std::string> state,
                                    std::optional<std::string> effective_date, std::optional<bool> is_draft) {
  const std::string now = clock::now_rfc3339();
  {
    auto held = KEL_TRY(database.lock());
    db::Connection& conn = *held;
    if (name) KEL_TRY(conn.execute("UPDATE trusts SET name = ?1, updated_at = ?2 WHERE id = ?3", {*name, now, id}));
    if (trust_type) {
      KEL_TRY(conn.execute("UPDATE trusts SET type = ?1, updated_at = ?2 WHERE id = ?3", {*trust_type, now, id}));
    }
    if (state) KEL_TRY(conn.execute("UPDATE trusts SET state = ?1, updated_at = ?2 WHERE id = ?3", {*state, now, id}));
    if (effective_date) {
      // The established date is the first effective date the trust ever had.
      KEL_TRY(conn.execute(
          "UPDATE trusts SET effective_date = ?1, established_date = COALESCE(established_date, ?1), "
          "updated_at = ?2 WHERE id = ?3",
          {*effective_date, now, id}));
    }
    if (is_draft) {
      KEL_TRY(conn.execute("UPDATE trusts SET is_draft = ?1, updated_at = ?2 WHERE id = ?3",
                           {*is_draft ? 1 : 0, now, id}));
    }
    detail::audit(conn, id, "update", "trust", id, "Updated trust: " + id);
  }
  return get_trust(database, std::move(id));
}

Status delete_trust(db::Database& database, std::string id) {
  // Children before parents, as the enforced foreign keys demand. Asset links are matched by
  // their asset and beneficiary as well as their own trust column: a link that pairs this
  // trust's asset with another trust's beneficiary (or the reverse) would block the delete.
  static const std::vector<std::string> kStatements = [] {
    std::vector<std::string> statements = {
        "DELETE FROM grantor_versions WHERE grantor_id IN (SELECT id FROM grantors WHERE trust_id = ?1)",
        "DELETE FROM asset_beneficiaries WHERE trust_id = ?1 OR asset_id IN (SELECT id FROM assets WHERE "
        "trust_id = ?1) OR beneficiary_id IN (SELECT id FROM beneficiaries WHERE trust_id = ?1)",
        "DELETE FROM amendment_clauses WHERE amendment_id IN (SELECT id FROM amendments WHERE trust_id = ?1)",
        "DELETE FROM amendment_signatures WHERE amendment_id IN (SELECT id FROM amendments WHERE trust_id = ?1)",
        "DELETE FROM amendments WHERE trust_id = ?1",
        "DELETE FROM terms_versions WHERE trust_id = ?1",
        "DELETE FROM trust_clause_configs_temp WHERE trust_id = ?1",
    };
    for (const auto& kind : records::kEntityKinds) {
      statements.push_back("DELETE FROM " + std::string(kind.table) + " WHERE trust_id = ?1");
    }
    statements.insert(statements.end(), {"DELETE FROM trust_clause_configs WHERE trust_id = ?1",
                                         "DELETE FROM audit_logs WHERE trust_id = ?1",
                                         "DELETE FROM trusts WHERE id = ?1"});
    return statements;
  }();
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  return db::run_in_transaction(conn, [&]() -> Status {
    for (const auto& sql : kStatements) KEL_TRY(conn.execute(sql, {id}));
    return {};
  });
}

}  // namespace keldravine::commands
