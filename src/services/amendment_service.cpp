/*
 * Stores and reads amendments with their clauses and signatures, and reads terms versions. Queries
 * select a fixed column list and hand each row to a reader that takes the columns by position, so
 * the two must change together. The create and add operations make the id and creation time,
 * insert the row, then build the returned record from the same values without reading it back.
 */
#include "services/amendment_service.hpp"

#include <algorithm>

#include "lib/clock.hpp"
#include "lib/uuid.hpp"

namespace keldravine::services {

namespace {

// Writes fields as JSON text, straight into the string behind the writer. There is one overload
// for each member type the records use: text, optional text, flag and 32-bit number.
struct TextSink {
  json::ObjectWriter& writer;
  void operator()(const char* key, const std::string& value) { json::append_string(writer.key(key), value); }
  // An empty optional keeps its key and is written as null instead of being left out.
  void operator()(const char* key, const std::optional<std::string>& value) {
    auto& out = writer.key(key);
    if (value) {
      json::append_string(out, *value);
    } else {
      out += "null";
    }
  }
  void operator()(const char* key, bool value) { writer.key(key) += value ? "true" : "false"; }
  void operator()(const char* key, std::int32_t value) { writer.key(key) += std::to_string(value); }
};

// The same overloads as TextSink, but filling a json::Value; a new member type in a record needs
// an overload in both.
struct ValueSink {
  json::Value& object;
  void operator()(const char* key, const std::string& value) { object[key] = value; }
  void operator()(const char* key, const std::optional<std::string>& value) {
    object[key] = value ? json::Value(*value) : json::Value(nullptr);
  }
  void operator()(const char* key, bool value) { object[key] = value; }
  void operator()(const char* key, std::int32_t value) { object[key] = value; }
};

template <class Record>
void write_text(std::string& out, const Record& record) {
  json::ObjectWriter writer(out);
  Record::fields(TextSink{writer}, record);
  writer.end();
}

template <class Record>
json::Value build_value(const Record& record) {
  json::Value object = json::Value::object();
  Record::fields(ValueSink{object}, record);
  return object;
}

// The column order is the contract with read_amendment, which expects description at 3 and status
// at 5; add new columns at the end or renumber the reader.
constexpr const char* kAmendmentColumns =
    "SELECT id, trust_id, name, description, effective_date, status, created_at, updated_at FROM amendments";

// Columns that may be NULL go through opt_text, the rest through text. The first column that
// cannot be read ends the function with its error, so no half-filled record comes back.
Result<Amendment> read_amendment(const db::Row& row) {
  Amendment a;
  a.id = KEL_TRY(row.text(0));
  a.trust_id = KEL_TRY(row.text(1));
  a.name = KEL_TRY(row.text(2));
  a.description = KEL_TRY(row.opt_text(3));
  a.effective_date = KEL_TRY(row.opt_text(4));
  a.status = KEL_TRY(row.text(5));
  a.created_at = KEL_TRY(row.text(6));
  a.updated_at = KEL_TRY(row.opt_text(7));
  return a;
}

// Two queries feed this reader, in get_amendment_detail and get_amendment_clauses_for_trust. Both
// must keep these eight columns first and in this order; the second puts the amendment's name
// after them, at index 8.
Result<AmendmentClause> read_clause(const db::Row& row) {
  AmendmentClause c;
  c.id = KEL_TRY(row.text(0));
  c.amendment_id = KEL_TRY(row.text(1));
  c.clause_id = KEL_TRY(row.opt_text(2));
  c.action = KEL_TRY(row.text(3));
  c.original_text = KEL_TRY(row.opt_text(4));
  c.new_text = KEL_TRY(row.text(5));
  c.is_included_in_terms = KEL_TRY(row.flag(6));
  c.created_at = KEL_TRY(row.text(7));
  return c;
}

Result<AmendmentSignature> read_signature(const db::Row& row) {
  AmendmentSignature s;
  s.id = KEL_TRY(row.text(0));
  s.amendment_id = KEL_TRY(row.text(1));
  s.signer_name = KEL_TRY(row.text(2));
  s.signer_type = KEL_TRY(row.text(3));
  s.signed_date = KEL_TRY(row.text(4));
  s.notes = KEL_TRY(row.opt_text(5));
  s.created_at = KEL_TRY(row.text(6));
  return s;
}

constexpr const char* kVersionColumns =
    "SELECT id, trust_id, version_number, terms_text, generated_from_amendment_id, created_at FROM terms_versions";

Result<TermsVersion> read_version(const db::Row& row) {
  TermsVersion v;
  v.id = KEL_TRY(row.text(0));
  v.trust_id = KEL_TRY(row.text(1));
  v.version_number = KEL_TRY(row.i32(2));
  v.terms_text = KEL_TRY(row.text(3));
  v.generated_from_amendment_id = KEL_TRY(row.opt_text(4));
  v.created_at = KEL_TRY(row.text(5));
  return v;
}

// The detail's arrays leave out rows that cannot be read, and end quietly where stepping fails.
template <class Read>
Result<json::Value> lenient_array(db::Connection& conn, const char* sql, const std::string& id, Read read) {
  // A statement that cannot be prepared or bound is still an error, so an empty array means that
  // no row could be read, not that the SQL was refused.
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_all({id}); !bound) return std::unexpected(bound.error());
  json::Value items = json::Value::array();
  for (;;) {
    auto has_row = stmt->step();
    // A failed step and the end of the rows leave the loop the same way: the caller gets what was
    // read so far as a success.
    if (!has_row || !*has_row) break;
    if (auto record = read(stmt->row())) items.push_back(build_value(*record));
  }
  return items;
}

}  // namespace

void append_json(std::string& out, const Amendment& record) { write_text(out, record); }
void append_json(std::string& out, const AmendmentClause& record) { write_text(out, record); }
void append_json(std::string& out, const AmendmentSignature& record) { write_text(out, record); }
void append_json(std::string& out, const TermsVersion& record) { write_text(out, record); }
json::Value to_value(const Amendment& record) { return build_value(record); }
json::Value to_value(const AmendmentClause& record) { return build_value(record); }
json::Value to_value(const AmendmentSignature& record) { return build_value(record); }

// The returned record has no updated_at: the insert does not name that column, and the first
// status change is what sets it.
Result<Amendment> AmendmentService::create_amendment(db::Connection& conn, const std::string& trust_id,
                                                     const std::string& name,
                                                     const std::optional<std::string>& description,
                                                     const std::optional<std::string>& effective_date) {
  Amendment a;
  a.id = new_uuid_v4();
  a.created_at = clock::now_rfc3339();
  // Runs before the other members are copied, so a refused insert returns its error and no record.
  // The 'draft' literal must stay equal to the status set below.
  KEL_TRY(conn.execute(
      "INSERT INTO amendments (id, trust_id, name, description, effective_date, status, created_at) "
      "VALUES (?, ?, ?, ?, ?, 'draft', ?)",
      {a.id, trust_id, name, description, effective_date, a.created_at}));
  a.trust_id = trust_id;
  a.name = name;
  a.description = description;
  a.effective_date = effective_date;
  a.status = "draft";
  return a;
}

Result<std::vector<Amendment>> AmendmentService::get_amendments(db::Connection& conn, const std::string& trust_id) {
  return conn.query_all(std::string(kAmendmentColumns) + " WHERE trust_id = ? ORDER BY created_at DESC", {trust_id},
                        read_amendment);
}

// COUNT(*) yields one row even when nothing matches, so a trust without amendments gives 0 rather
// than a missing row.
Result<std::int32_t> AmendmentService::get_amendment_count(db::Connection& conn, const std::string& trust_id) {
  return conn.query_row("SELECT COUNT(*) FROM amendments WHERE trust_id = ?", {trust_id},
                        [](const db::Row& row) { return row.i32(0); });
}

// Three reads in turn: the amendment strictly, then its two lists through lenient_array. An error
// on the amendment ends the call before the lists are read. Neither list has an ORDER BY, so
// callers must not rely on their order.
Result<json::Value> AmendmentService::get_amendment_detail(db::Connection& conn, const std::string& amendment_id) {
  auto amendment = KEL_TRY(
      conn.query_row(std::string(kAmendmentColumns) + " WHERE id = ?", {amendment_id}, read_amendment));
  auto clauses = KEL_TRY(lenient_array(conn,
                                       "SELECT id, amendment_id, clause_id, action, original_text, new_text, "
                                       "is_included_in_terms, created_at FROM amendment_clauses WHERE amendment_id = ?",
                                       amendment_id, read_clause));
  auto signatures = KEL_TRY(lenient_array(conn,
                                          "SELECT id, amendment_id, signer_name, signer_type, signed_date, notes, "
                                          "created_at FROM amendment_signatures WHERE amendment_id = ?",
                                          amendment_id, read_signature));
  json::Value detail = json::Value::object();
  detail["amendment"] = build_value(amendment);
  detail["clauses"] = std::move(clauses);
  detail["signatures"] = std::move(signatures);
  return detail;
}

// The status is stored as given, without a check against known values. SQLite does not count an
// UPDATE without a matching row as an error, and no row count is looked at here.
Status AmendmentService::update_amendment_status(db::Connection& conn, const std::string& amendment_id,
                                                 const std::string& status) {
  const auto now = clock::now_rfc3339();
  KEL_TRY(conn.execute("UPDATE amendments SET status = ?, updated_at = ? WHERE id = ?", {status, now, amendment_id}));
  return {};
}

// Three separate statements: when a later one fails, the earlier deletes stay done unless the
// caller opened a transaction around the call. Rows of terms_versions that name the amendment are
// not touched here.
Status AmendmentService::delete_amendment(db::Connection& conn, const std::string& amendment_id) {
  // Children first: the foreign keys refuse to drop an amendment that is still named.
  KEL_TRY(conn.execute("DELETE FROM amendment_clauses WHERE amendment_id = ?", {amendment_id}));
  KEL_TRY(conn.execute("DELETE FROM amendment_signatures WHERE amendment_id = ?", {amendment_id}));
  KEL_TRY(conn.execute("DELETE FROM amendments WHERE id = ?", {amendment_id}));
  return {};
}

// The row gets a new id of its own, while clause_id is the caller's optional reference and is
// stored beside it. The parent amendment's updated_at does not change.
Result<AmendmentClause> AmendmentService::add_clause(db::Connection& conn, const std::string& amendment_id,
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
  c.is_included_in_terms = included_in_terms;
  return c;
}

// signed_date is the caller's text, stored as it comes; created_at is the moment this row was
// recorded, so the two can differ.
Result<AmendmentSignature> AmendmentService::add_signature(db::Connection& conn, const std::string& amendment_id,
                                                           const std::string& signer_name,
                                                           const std::string& signer_type,
                                                           const std::string& signed_date,
                                                           const std::optional<std::string>& notes) {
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

// Clauses of the newest amendment come first, and within one amendment the oldest clause leads. If
// amendment A dates from March and B from May, B's clauses precede A's. Amendments sharing one
// created_at have their clauses mixed by clause time.
Result<std::vector<json::Value>> AmendmentService::get_amendment_clauses_for_trust(db::Connection& conn,
                                                                                   const std::string& trust_id) {
  return conn.query_all(
      "SELECT ac.id, ac.amendment_id, ac.clause_id, ac.action, ac.original_text, ac.new_text, "
      "ac.is_included_in_terms, ac.created_at, a.name as amendment_name\n"
      "             FROM amendment_clauses ac\n"
      "             JOIN amendments a ON a.id = ac.amendment_id\n"
      "             WHERE a.trust_id = ?\n"
      "             ORDER BY a.created_at DESC, ac.created_at ASC",
      {trust_id}, [](const db::Row& row) -> Result<json::Value> {
        auto clause = KEL_TRY(read_clause(row));
        json::Value object = build_value(clause);
        object["amendment_name"] = KEL_TRY(row.text(8));
        return object;
      });
}

// Only the flag is written; the stored terms versions and the parent amendment stay as they are.
Status AmendmentService::toggle_amendment_clause_inclusion(db::Connection& conn, const std::string& clause_id,
                                                           bool included) {
  KEL_TRY(conn.execute("UPDATE amendment_clauses SET is_included_in_terms = ? WHERE id = ?", {included, clause_id}));
  return {};
}

Status AmendmentService::promote_to_global(db::Connection& conn, const std::string& clause_id) {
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
        s.new_text = KEL_TRY(row.text(0));
        s.amendment_name = KEL_TRY(row.text(1));
        return s;
      }));
  // The id is derived from the clause instead of drawn, so the same clause maps to the same
  // template each time: "3f2a-91bc" becomes "amendment_global_3f2a_91bc".
  std::string template_id = "amendment_global_" + clause_id;
  std::replace(template_id.begin(), template_id.end(), '-', '_');
  const std::string name = "Amendment: " + source.amendment_name;
  const std::string description = "Global clause from '" + source.amendment_name + "'";
  // OR IGNORE turns a repeated promotion into a no-op: while templates.id is unique, the second
  // insert is dropped, the text copied first stays, and the call still succeeds.
  KEL_TRY(conn.execute(
      "INSERT OR IGNORE INTO templates (id, name, description, type, default_terms, required_fields, category) "
      "VALUES (?, ?, ?, 'amendment', ?, '', 'amendment')",
      {template_id, name, description, source.new_text}));
  return {};
}

// Highest version_number first, so the front element is the latest version.
Result<std::vector<TermsVersion>> AmendmentService::get_versions(db::Connection& conn, const std::string& trust_id) {
  return conn.query_all(std::string(kVersionColumns) + " WHERE trust_id = ? ORDER BY version_number DESC",
                        {trust_id}, read_version);
}

Result<TermsVersion> AmendmentService::get_version(db::Connection& conn, const std::string& version_id) {
  return conn.query_row(std::string(kVersionColumns) + " WHERE id = ?", {version_id}, read_version);
}

}  // namespace keldravine::services
