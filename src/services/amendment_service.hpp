#pragma once

// Amendments of a trust with their clauses and signatures, and the stored terms versions.
// Every operation runs on a connection whose lock the calling command holds; none opens a
// transaction or writes an audit entry.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "lib/result.hpp"
#include "records/json.hpp"

namespace keldravine::services {

struct Amendment {
  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> effective_date;
  std::string status;
  std::string created_at;
  std::optional<std::string> updated_at;

  template <class Visit>
  static void fields(Visit&& visit, const Amendment& a) {
    visit("id", a.id);
    visit("trust_id", a.trust_id);
    visit("name", a.name);
    visit("description", a.description);
    visit("effective_date", a.effective_date);
    visit("status", a.status);
    visit("created_at", a.created_at);
    visit("updated_at", a.updated_at);
  }
};

struct AmendmentClause {
  std::string id;
  std::string amendment_id;
  std::optional<std::string> clause_id;
  std::string action;
  std::optional<std::string> original_text;
  std::string new_text;
  bool is_included_in_terms = false;
  std::string created_at;

  template <class Visit>
  static void fields(Visit&& visit, const AmendmentClause& c) {
    visit("id", c.id);
    visit("amendment_id", c.amendment_id);
    visit("clause_id", c.clause_id);
    visit("action", c.action);
    visit("original_text", c.original_text);
    visit("new_text", c.new_text);
    visit("is_included_in_terms", c.is_included_in_terms);
    visit("created_at", c.created_at);
  }
};

struct AmendmentSignature {
  std::string id;
  std::string amendment_id;
  std::string signer_name;
  std::string signer_type;
  std::string signed_date;
  std::optional<std::string> notes;
  std::string created_at;

  template <class Visit>
  static void fields(Visit&& visit, const AmendmentSignature& s) {
    visit("id", s.id);
    visit("amendment_id", s.amendment_id);
    visit("signer_name", s.signer_name);
    visit("signer_type", s.signer_type);
    visit("signed_date", s.signed_date);
    visit("notes", s.notes);
    visit("created_at", s.created_at);
  }
};

struct TermsVersion {
  std::string id;
  std::string trust_id;
  std::int32_t version_number = 0;
  std::string terms_text;
  std::optional<std::string> generated_from_amendment_id;
  std::string created_at;

  template <class Visit>
  static void fields(Visit&& visit, const TermsVersion& v) {
    visit("id", v.id);
    visit("trust_id", v.trust_id);
    visit("version_number", v.version_number);
    visit("terms_text", v.terms_text);
    visit("generated_from_amendment_id", v.generated_from_amendment_id);
    visit("created_at", v.created_at);
  }
};

// Text form in field order, and value form (whose keys the writer sorts), both from `fields`.
void append_json(std::string& out, const Amendment& record);
void append_json(std::string& out, const AmendmentClause& record);
void append_json(std::string& out, const AmendmentSignature& record);
void append_json(std::string& out, const TermsVersion& record);
json::Value to_value(const Amendment& record);
json::Value to_value(const AmendmentClause& record);
json::Value to_value(const AmendmentSignature& record);

struct AmendmentService {
  static Result<Amendment> create_amendment(db::Connection& conn, const std::string& trust_id,
                                            const std::string& name, const std::optional<std::string>& description,
                                            const std::optional<std::string>& effective_date);
  static Result<std::vector<Amendment>> get_amendments(db::Connection& conn, const std::string& trust_id);
  static Result<std::int32_t> get_amendment_count(db::Connection& conn, const std::string& trust_id);
  static Result<json::Value> get_amendment_detail(db::Connection& conn, const std::string& amendment_id);
  static Status update_amendment_status(db::Connection& conn, const std::string& amendment_id,
                                        const std::string& status);
  static Status delete_amendment(db::Connection& conn, const std::string& amendment_id);
  static Result<AmendmentClause> add_clause(db::Connection& conn, const std::string& amendment_id,
                                            const std::optional<std::string>& clause_id, const std::string& action,
                                            const std::optional<std::string>& original_text,
                                            const std::string& new_text, bool included_in_terms);
  static Result<AmendmentSignature> add_signature(db::Connection& conn, const std::string& amendment_id,
                                                  const std::string& signer_name, const std::string& signer_type,
                                                  const std::string& signed_date,
                                                  const std::optional<std::string>& notes);
  static Result<std::vector<json::Value>> get_amendment_clauses_for_trust(db::Connection& conn,
                                                                          const std::string& trust_id);
  static Status toggle_amendment_clause_inclusion(db::Connection& conn, const std::string& clause_id, bool included);
  static Status promote_to_global(db::Connection& conn, const std::string& clause_id);

  static Result<std::vector<TermsVersion>> get_versions(db::Connection& conn, const std::string& trust_id);
  static Result<TermsVersion> get_version(db::Connection& conn, const std::string& version_id);
};

}  // namespace keldravine::services
