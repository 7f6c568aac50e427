/*
 * Reads, inserts, updates and deletes rows of the trusts table, and holds the ordered delete of
 * all that hangs on a trust. Full reads take both their column list and their row reader from the
 * records catalogue, which keeps the two in step. Setters change one field each; most also stamp
 * updated_at with the time the caller passes in, which decides the order of read_trusts. No
 * function here opens a transaction, so steps that belong together need one held by the caller.
 */
#include "store/trusts.hpp"

#include "records/catalogue.hpp"

namespace keldravine::store {

namespace {

Result<records::Trust> read_row(const db::Row& row) { return records::read_row<records::Trust>(row); }

// Drops the row count and keeps the error. An UPDATE whose id matches no trust changes 0 rows and
// still counts as success, so the setters below do not report an unknown id.
Status run(Result<std::int64_t> changed) {
  if (!changed) return std::unexpected(std::move(changed).error());
  return {};
}

}  // namespace

Result<records::Trust> read_trust(db::Connection& conn, std::string_view trust_id) {
  const std::string sql = "SELECT " + records::select_columns<records::Trust>() + " FROM trusts WHERE id = ?1";
  return conn.query_row(sql, {trust_id}, read_row);
}

Result<std::vector<records::Trust>> read_trusts(db::Connection& conn) {
  const std::string sql =
      "SELECT " + records::select_columns<records::Trust>() + " FROM trusts ORDER BY updated_at DESC";
  return conn.query_all(sql, {}, read_row);
}

Result<std::vector<records::Trust>> read_trusts_in_table_order(db::Connection& conn) {
  return conn.query_all("SELECT " + records::select_columns<records::Trust>() + " FROM trusts", {}, read_row);
}

// The flags are stored as 1 or 0. Columns not named here, such as terms, terms_notarized and
// auto_regenerate, start at the table's defaults.
Status insert_trust(db::Connection& conn, const records::Trust& trust) {
  return run(conn.execute(
      "INSERT INTO trusts (id, name, type, state, created_at, updated_at, established_date, is_draft, "
      "is_encrypted, effective_date, trust_settings) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
      {trust.id, trust.name, trust.type, trust.state, trust.created_at, trust.updated_at, trust.established_date,
       trust.is_draft ? 1 : 0, trust.is_encrypted ? 1 : 0, trust.effective_date, trust.trust_settings}));
}

Status set_trust_name(db::Connection& conn, std::string_view id, std::string_view name, std::string_view now) {
  return run(conn.execute("UPDATE trusts SET name = ?1, updated_at = ?2 WHERE id = ?3", {name, now, id}));
}

Status set_trust_type(db::Connection& conn, std::string_view id, std::string_view type, std::string_view now) {
  return run(conn.execute("UPDATE trusts SET type = ?1, updated_at = ?2 WHERE id = ?3", {type, now, id}));
}

Status set_trust_state(db::Connection& conn, std::string_view id, std::string_view state, std::string_view now) {
  return run(conn.execute("UPDATE trusts SET state = ?1, updated_at = ?2 WHERE id = ?3", {state, now, id}));
}

// The first date set also becomes the established date if that is still NULL. Setting D1 and then
// D2 on a trust without one leaves established_date at D1 and effective_date at D2.
Status set_trust_effective_date(db::Connection& conn, std::string_view id, std::string_view date,
                                std::string_view now) {
  return run(conn.execute(
      "UPDATE trusts SET effective_date = ?1, established_date = COALESCE(established_date, ?1), "
      "updated_at = ?2 WHERE id = ?3",
      {date, now, id}));
}

Status set_trust_draft(db::Connection& conn, std::string_view id, bool is_draft, std::string_view now) {
  return run(conn.execute("UPDATE trusts SET is_draft = ?1, updated_at = ?2 WHERE id = ?3", {is_draft ? 1 : 0, now, id}));
}

// Leaves updated_at alone, so saving settings does not move the trust in the list of read_trusts.
Status set_trust_settings(db::Connection& conn, std::string_view id, std::string_view settings) {
  return run(conn.execute("UPDATE trusts SET trust_settings = ? WHERE id = ?", {settings, id}));
}

Status set_trust_terms(db::Connection& conn, std::string_view id, std::string_view terms, std::string_view now) {
  return run(conn.execute("UPDATE trusts SET terms = ?1, updated_at = ?2 WHERE id = ?3", {terms, now, id}));
}

// The counterpart of set_trust_terms that keeps updated_at, for a change of text that should not
// count as an edit of the trust.
Status replace_trust_terms(db::Connection& conn, std::string_view id, std::string_view terms) {
  return run(conn.execute("UPDATE trusts SET terms = ? WHERE id = ?", {terms, id}));
}

Status set_trust_terms_notarized(db::Connection& conn, std::string_view id, bool notarized, std::string_view now) {
  return run(conn.execute("UPDATE trusts SET terms_notarized = ?1, updated_at = ?2 WHERE id = ?3",
                          {notarized ? 1 : 0, now, id}));
}

// A NULL flag counts as 1, that is on; a missing trust is still an error, as COALESCE needs a row
// to work on.
Result<std::int32_t> read_auto_regenerate(db::Connection& conn, std::string_view id) {
  return conn.query_row("SELECT COALESCE(auto_regenerate, 1) FROM trusts WHERE id = ?", {id},
                        [](const db::Row& row) { return row.i32(0); });
}

Status touch_trust(db::Connection& conn, std::string_view trust_id, std::string_view now) {
  return run(conn.execute("UPDATE trusts SET updated_at = ?1 WHERE id = ?2", {now, trust_id}));
}

// The statements run in turn and the first failure ends the call, with the earlier deletes already
// done; the caller's transaction has to undo them. An id that matches nothing succeeds.
Status delete_trust_rows(db::Connection& conn, std::string_view trust_id) {
  // Children before parents, as the enforced foreign keys demand. Asset links are matched by
  // their asset and beneficiary as well as their own trust column: a link that pairs this
  // trust's asset with another trust's beneficiary (or the reverse) would block the delete.
  static const std::vector<std::string> kStatements = [] {
    // The order also matters for the subqueries: grantor versions are found through the grantors
    // table, and amendment clauses and signatures through amendments, so those parent rows must
    // still be there when the statement runs.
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
    // Tables come from the catalogue in its order, so a kind added there is deleted here too. Each
    // such table needs a trust_id column.
    for (const auto& kind : records::kEntityKinds) {
      statements.push_back("DELETE FROM " + std::string(kind.table) + " WHERE trust_id = ?1");
    }
    // The trust row goes last because the rows deleted before it refer to it. Its audit entries
    // are removed as well.
    statements.insert(statements.end(), {"DELETE FROM trust_clause_configs WHERE trust_id = ?1",
                                         "DELETE FROM audit_logs WHERE trust_id = ?1",
                                         "DELETE FROM trusts WHERE id = ?1"});
    return statements;
  }();
  for (const auto& sql : kStatements) KEL_TRY(conn.execute(sql, {trust_id}));
  return {};
}

// Has no way to report an error: if the statement cannot be prepared the list is empty, and if a
// step fails it holds the rows read so far. A caller cannot tell either case from a short table.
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
    // One row without a readable id or category is passed over, and the rest of the list survives.
    if (!id || !category) continue;
    templates.push_back({std::move(*id), std::move(*category)});
  }
  return templates;
}

Status insert_clause_config(db::Connection& conn, std::string_view trust_id, std::string_view clauses) {
  return run(conn.execute("INSERT INTO trust_clause_configs (trust_id, clauses) VALUES (?1, ?2)", {trust_id, clauses}));
}

}  // namespace keldravine::store
