/*
 * Runs the SQL for amendments and for what hangs on them, turning rows into records or JSON
 * through each record's field table. The three inserts make the id and creation time here and
 * build the returned record from the arguments once the insert has succeeded, without reading the
 * row back. An amendment has to exist before its clauses and signatures, and a clause before it
 * can be toggled or promoted to a template. Terms versions are only read here. A failing statement
 * ends its method at once through KEL_TRY.
 */
#include "store/amendments.hpp"

#include <algorithm>

#include "base/clock.hpp"
#include "base/uuid.hpp"

namespace keldravine::store {

namespace {

// Each record's statement reads its columns in field order, so the field table reads the row.
const std::string kAmendmentColumns = "SELECT " + records::select_columns<Amendment>() + " FROM amendments";
const std::string kClauseColumns = "SELECT " + records::select_columns<AmendmentClause>() + " FROM amendment_clauses";
const std::string kSignatureColumns =
    "SELECT " + records::select_columns<AmendmentSignature>() + " FROM amendment_signatures";
const std::string kVersionColumns = "SELECT " + records::select_columns<TermsVersion>() + " FROM terms_versions";

// Keeps the order of the records. Starting from an array value makes an empty vector come out as
// an empty JSON array, so a detail without clauses still has a list under its key.
template <class Record>
json::Value to_values(const std::vector<Record>& records) {
  json::Value items = json::Value::array();
  for (const auto& record : records) items.push_back(records::to_value(record));
  return items;
}

}  // namespace

Result<Amendment> Amendments::create_amendment(db::Connection& conn, const std::string& trust_id,
                                                     const std::string& name,
                                                     const std::optional<std::string>& description,
                                                     const std::optional<std::string>& effective_date) {
  // The record starts with its generated values only, because the insert binds them. The remaining
  // fields are filled in after the insert, so a failed insert returns its error and no half-made
  // amendment.
  Amendment a;
  a.id = new_uuid_v4();
  a.created_at = clock::now_rfc3339();
  KEL_TRY(conn.execute(
      "INSERT INTO amendments (id, trust_id, name, description, effective_date, status, created_at) "
      "VALUES (?, ?, ?, ?, ?, 'draft', ?)",
      {a.id, trust_id, name, description, effective_date, a.created_at}));
  a.trust_id = trust_id;
  a.name = name;
  a.description = description;
  a.effective_date = effective_date;
  // Must match the 'draft' literal in the INSERT above, since the caller gets this value and not
  // the stored one.
  a.status = "draft";
  return a;
}

// Newest first. The order compares created_at as it is stored, so it relies on rows having their
// times in one format, as clock::now_rfc3339 gives them to create_amendment.
Result<std::vector<Amendment>> Amendments::get_amendments(db::Connection& conn, const std::string& trust_id) {
  return conn.query_all(kAmendmentColumns + " WHERE trust_id = ? ORDER BY created_at DESC", {trust_id},
                        records::read_row<Amendment>);
}

Result<std::int32_t> Amendments::get_amendment_count(db::Connection& conn, const std::string& trust_id) {
  // COUNT(*) without GROUP BY gives exactly one row, so a trust with no amendments, or an unknown
  // trust id, yields 0 and not a missing-row error.
  return conn.query_row("SELECT COUNT(*) FROM amendments WHERE trust_id = ?", {trust_id},
                        [](const db::Row& row) { return row.i32(0); });
}

// Builds one object with the keys "amendment", "clauses" and "signatures". The amendment itself is
// read strictly and comes first: if that read fails, the method returns its error and the child
// tables are not queried.
Result<json::Value> Amendments::get_amendment_detail(db::Connection& conn, const std::string& amendment_id) {
  auto amendment = KEL_TRY(
      conn.query_row(kAmendmentColumns + " WHERE id = ?", {amendment_id}, records::read_row<Amendment>));
  // The detail's arrays leave out rows that cannot be read, and end quietly where stepping fails.
  auto clauses = KEL_TRY(conn.query_readable(kClauseColumns + " WHERE amendment_id = ?", {amendment_id},
                                             records::read_row<AmendmentClause>));
  auto signatures = KEL_TRY(conn.query_readable(kSignatureColumns + " WHERE amendment_id = ?", {amendment_id},
                                                records::read_row<AmendmentSignature>));
  json::Value detail = json::Value::object();
  detail["amendment"] = records::to_value(amendment);
  detail["clauses"] = to_values(clauses);
  detail["signatures"] = to_values(signatures);
  return detail;
}

// The status text is stored as given, with no check against a list of states or against the
// current one. An id that matches no row changes nothing, which SQLite does not treat as an error.
Status Amendments::update_amendment_status(db::Connection& conn, const std::string& amendment_id,
                                                 const std::string& status) {
  const auto now = clock::now_rfc3339();
  KEL_TRY(conn.execute("UPDATE amendments SET status = ?, updated_at = ? WHERE id = ?", {status, now, amendment_id}));
  return {};
}

Status Amendments::delete_amendment(db::Connection& conn, const std::string& amendment_id) {
  // Children first: the foreign keys refuse to drop an amendment that is still named.
  KEL_TRY(conn.execute("DELETE FROM amendment_clauses WHERE amendment_id = ?", {amendment_id}));
  KEL_TRY(conn.execute("DELETE FROM amendment_signatures WHERE amendment_id = ?", {amendment_id}));
  // Reached only when both child deletes succeeded. The three statements commit one by one unless
  // the caller has a transaction open; without one, a failure here leaves the amendment in place
  // with its clauses and signatures already gone.
  KEL_TRY(conn.execute("DELETE FROM amendments WHERE id = ?", {amendment_id}));
  return {};
}

// Two ids are in play: c.id is the new row's own key, while the optional clause_id is stored in a
// separate column and may be NULL. The methods below that take a clause_id look for the first of
// these.
Result<AmendmentClause> Amendments::add_clause(db::Connection& conn, const std::string& amendment_id,
                                                     const std::optional<std::string>& clause_id,
                                                     const std::string& action,
                                                     const std::optional<std::string>& original_text,
                                                     const std::string& new_text, bool included_in_terms) {
  AmendmentClause c;
  c.id = new_uuid_v4();
  c.created_at = clock::now_rfc3339();
  KEL_TRY(conn.execute(
      "INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, original_text, new_text, "
      "is_included_in_terms, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      {c.id, amendment_id, clause_id, action, original_text, new_text, included_in_terms, c.created_at}));
  c.amendment_id = amendment_id;
  c.clause_id = clause_id;
  c.action = action;
  c.original_text = original_text;
  c.new_text = new_text;
  // The flag starts as the caller chose and can be changed later with
  // toggle_amendment_clause_inclusion.
  c.is_included_in_terms = included_in_terms;
  return c;
}

Result<AmendmentSignature> Amendments::add_signature(db::Connection& conn, const std::string& amendment_id,
                                                           const std::string& signer_name,
                                                           const std::string& signer_type,
                                                           const std::string& signed_date,
                                                           const std::optional<std::string>& notes) {
  // Follows the same pattern as add_clause: generated values first, then the insert, then the
  // other fields. The signed date is the caller's text and is independent of created_at, which is
  // the moment the row was recorded.
  AmendmentSignature s;
  s.id = new_uuid_v4();
  s.created_at = clock::now_rfc3339();
  KEL_TRY(conn.execute(
      "INSERT INTO amendment_signatures (id, amendment_id, signer_name, signer_type, signed_date, notes, created_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?)",
      {s.id, amendment_id, signer_name, signer_type, signed_date, notes, s.created_at}));
  s.amendment_id = amendment_id;
  s.signer_name = signer_name;
  s.signer_type = signer_type;
  s.signed_date = signed_date;
  s.notes = notes;
  return s;
}

Result<std::vector<json::Value>> Amendments::get_amendment_clauses_for_trust(db::Connection& conn,
                                                                                   const std::string& trust_id) {
  // read_row takes the clause's fields by position, so the first eight columns must stay in the
  // field order of AmendmentClause. Clauses are grouped by amendment, newest amendment first, and
  // run oldest to newest within each one.
  return conn.query_all(
      "SELECT ac.id, ac.amendment_id, ac.clause_id, ac.action, ac.original_text, ac.new_text, "
      "ac.is_included_in_terms, ac.created_at, a.name as amendment_name\n"
      "             FROM amendment_clauses ac\n"
      "             JOIN amendments a ON a.id = ac.amendment_id\n"
      "             WHERE a.trust_id = ?\n"
      "             ORDER BY a.created_at DESC, ac.created_at ASC",
      {trust_id}, [](const db::Row& row) -> Result<json::Value> {
        auto clause = KEL_TRY(records::read_row<AmendmentClause>(row));
        json::Value object = records::to_value(clause);
        // The clause fills columns 0 to 7, which puts the joined amendment name at index 8. A
        // column added to the clause has to go before the name and moves this index.
        object["amendment_name"] = KEL_TRY(row.text(8));
        return object;
      });
}

Status Amendments::toggle_amendment_clause_inclusion(db::Connection& conn, const std::string& clause_id,
                                                           bool included) {
  // Matches the row's own id, not its clause_id column, despite the parameter's name.
  KEL_TRY(conn.execute("UPDATE amendment_clauses SET is_included_in_terms = ? WHERE id = ?", {included, clause_id}));
  return {};
}

// Copies a clause's text into the templates table. The clause and its amendment are read first, so
// an id with no match ends in the read's error and writes no template.
Status Amendments::promote_to_global(db::Connection& conn, const std::string& clause_id) {
  struct Source {
    std::string new_text;
    std::string amendment_name;
  };
  auto source = KEL_TRY(conn.query_row(
      "SELECT ac.new_text, COALESCE(a.name, 'Amendment Clause')\n"
      "             FROM amendment_clauses ac\n"
      "             JOIN amendments a ON a.id = ac.amendment_id\n"
      "             WHERE ac.id = ?",
      {clause_id}, [](const db::Row& row) -> Result<Source> {
        Source s;
        // The text is copied into the template, so later changes to the clause do not reach a
        // template already made.
        s.new_text = KEL_TRY(row.text(0));
        s.amendment_name = KEL_TRY(row.text(1));
        return s;
      }));
  std::string template_id = "amendment_global_" + clause_id;
  // The template id is derived from the clause id, so promoting the same clause again produces the
  // same id. For example "ab-12" becomes "amendment_global_ab_12". INSERT OR IGNORE then skips a
  // row whose id the table already holds under a uniqueness rule, and the method still reports
  // success.
  std::replace(template_id.begin(), template_id.end(), '-', '_');
  // With an amendment named "Fees" this gives "Amendment: Fees"; a NULL name was already replaced
  // by 'Amendment Clause' in the query.
  const std::string name = "Amendment: " + source.amendment_name;
  const std::string description = "Global clause from '" + source.amendment_name + "'";
  KEL_TRY(conn.execute(
      "INSERT OR IGNORE INTO templates (id, name, description, type, default_terms, required_fields, category) "
      "VALUES (?, ?, ?, 'amendment', ?, '', 'amendment')",
      {template_id, name, description, source.new_text}));
  return {};
}

// Highest version number first, so the first element is the latest version by number.
Result<std::vector<TermsVersion>> Amendments::get_versions(db::Connection& conn, const std::string& trust_id) {
  return conn.query_all(kVersionColumns + " WHERE trust_id = ? ORDER BY version_number DESC",
                        {trust_id}, records::read_row<TermsVersion>);
}

// Looks up by the version's row id, not by its version_number.
Result<TermsVersion> Amendments::get_version(db::Connection& conn, const std::string& version_id) {
  return conn.query_row(kVersionColumns + " WHERE id = ?", {version_id}, records::read_row<TermsVersion>);
}

}  // namespace keldravine::store
