/*
 * Declares the records for four tables and the stateless service that fills them. Each record
 * pairs plain members with a compile-time fields() table, which ties a key to a member pointer; a
 * member missing from the table has no key. The service takes the connection as the first argument
 * of each call and returns a Result or Status, so failures travel as values. Clauses and
 * signatures hang on an amendment through amendment_id, amendments and terms versions on a trust
 * through trust_id.
 */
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
#include "records/fields.hpp"
#include "records/json.hpp"

namespace keldravine::services {

struct Amendment {
  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> effective_date;
  // "draft" on creation; after that, whatever text update_amendment_status was given.
  std::string status;
  std::string created_at;
  // Empty until the first status change; no other operation here writes it.
  std::optional<std::string> updated_at;

  static constexpr std::string_view record_name = "Amendment";
  // Asks for the value form, as get_amendment_detail returns the record inside a JSON object.
  static constexpr records::Forms forms{.value = true};
  static constexpr auto fields() {
    return std::tuple{
        records::field("id", &Amendment::id),
        records::field("trust_id", &Amendment::trust_id),
        records::field("name", &Amendment::name),
        records::field("description", &Amendment::description),
        records::field("effective_date", &Amendment::effective_date),
        records::field("status", &Amendment::status),
        records::field("created_at", &Amendment::created_at),
        records::field("updated_at", &Amendment::updated_at)};
  }
};

struct AmendmentClause {
  std::string id;
  std::string amendment_id;
  // The caller's reference to a clause, distinct from the id of this row; may be absent.
  std::optional<std::string> clause_id;
  std::string action;
  std::optional<std::string> original_text;
  std::string new_text;
  // The one member this service can change after the insert, through
  // toggle_amendment_clause_inclusion.
  bool is_included_in_terms = false;
  std::string created_at;

  static constexpr std::string_view record_name = "AmendmentClause";
  static constexpr records::Forms forms{.value = true};
  static constexpr auto fields() {
    return std::tuple{
        records::field("id", &AmendmentClause::id),
        records::field("amendment_id", &AmendmentClause::amendment_id),
        records::field("clause_id", &AmendmentClause::clause_id),
        records::field("action", &AmendmentClause::action),
        records::field("original_text", &AmendmentClause::original_text),
        records::field("new_text", &AmendmentClause::new_text),
        records::field("is_included_in_terms", &AmendmentClause::is_included_in_terms),
        records::field("created_at", &AmendmentClause::created_at)};
  }
};

struct AmendmentSignature {
  std::string id;
  std::string amendment_id;
  std::string signer_name;
  std::string signer_type;
  // Text as the caller gave it; add_signature makes no date check on it.
  std::string signed_date;
  std::optional<std::string> notes;
  std::string created_at;

  static constexpr std::string_view record_name = "AmendmentSignature";
  static constexpr records::Forms forms{.value = true};
  static constexpr auto fields() {
    return std::tuple{
        records::field("id", &AmendmentSignature::id),
        records::field("amendment_id", &AmendmentSignature::amendment_id),
        records::field("signer_name", &AmendmentSignature::signer_name),
        records::field("signer_type", &AmendmentSignature::signer_type),
        records::field("signed_date", &AmendmentSignature::signed_date),
        records::field("notes", &AmendmentSignature::notes),
        records::field("created_at", &AmendmentSignature::created_at)};
  }
};

// One stored text of a trust's terms. This service only reads these rows. Unlike the other three
// records, it declares no forms member.
struct TermsVersion {
  std::string id;
  std::string trust_id;
  std::int32_t version_number = 0;
  std::string terms_text;
  // Empty when the row names no amendment.
  std::optional<std::string> generated_from_amendment_id;
  std::string created_at;

  static constexpr std::string_view record_name = "TermsVersion";
  static constexpr auto fields() {
    return std::tuple{
        records::field("id", &TermsVersion::id),
        records::field("trust_id", &TermsVersion::trust_id),
        records::field("version_number", &TermsVersion::version_number),
        records::field("terms_text", &TermsVersion::terms_text),
        records::field("generated_from_amendment_id", &TermsVersion::generated_from_amendment_id),
        records::field("created_at", &TermsVersion::created_at)};
  }
};

// The records' text and value forms come from their field tables.
using records::append_json;
using records::to_value;

// No data members and only static functions: nothing is kept between calls, so the database is the
// one shared state.
struct AmendmentService {
  static Result<Amendment> create_amendment(db::Connection& conn, const std::string& trust_id,
                                            const std::string& name, const std::optional<std::string>& description,
                                            const std::optional<std::string>& effective_date);
  static Result<std::vector<Amendment>> get_amendments(db::Connection& conn, const std::string& trust_id);
  static Result<std::int32_t> get_amendment_count(db::Connection& conn, const std::string& trust_id);
  // Gives an object with the keys amendment, clauses and signatures; the last two are arrays,
  // empty when there is nothing readable.
  static Result<json::Value> get_amendment_detail(db::Connection& conn, const std::string& amendment_id);
  // No order of statuses is enforced: any text can follow any other.
  static Status update_amendment_status(db::Connection& conn, const std::string& amendment_id,
                                        const std::string& status);
  // Takes the clauses and signatures along; wrap it in a transaction when all or nothing must go.
  static Status delete_amendment(db::Connection& conn, const std::string& amendment_id);
  static Result<AmendmentClause> add_clause(db::Connection& conn, const std::string& amendment_id,
                                            const std::optional<std::string>& clause_id, const std::string& action,
                                            const std::optional<std::string>& original_text,
                                            const std::string& new_text, bool included_in_terms);
  static Result<AmendmentSignature> add_signature(db::Connection& conn, const std::string& amendment_id,
                                                  const std::string& signer_name, const std::string& signer_type,
                                                  const std::string& signed_date,
                                                  const std::optional<std::string>& notes);
  // Each value is a clause's fields plus amendment_name, which is why the result is JSON and not
  // AmendmentClause.
  static Result<std::vector<json::Value>> get_amendment_clauses_for_trust(db::Connection& conn,
                                                                          const std::string& trust_id);
  // Here and in promote_to_global, clause_id means AmendmentClause::id, not
  // AmendmentClause::clause_id.
  static Status toggle_amendment_clause_inclusion(db::Connection& conn, const std::string& clause_id, bool included);
  static Status promote_to_global(db::Connection& conn, const std::string& clause_id);

  static Result<std::vector<TermsVersion>> get_versions(db::Connection& conn, const std::string& trust_id);
  // Looks up by TermsVersion::id; a version_number is not accepted in its place.
  static Result<TermsVersion> get_version(db::Connection& conn, const std::string& version_id);
};

}  // namespace keldravine::services
