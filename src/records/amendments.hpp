/*
 * Defines plain records that describe themselves: each offers fields(), a compile-time tuple
 * pairing a key with a member pointer, so generic code can walk a record without naming its
 * members. Clauses and signatures refer to their amendment through amendment_id, amendments and
 * terms versions to their trust through trust_id. These links are bare strings, and the structs do
 * not check them.
 */
#pragma once

// The records of a trust's amendments, their clauses and signatures, and the stored terms
// versions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/fields.hpp"
#include "base/json.hpp"

namespace keldravine::records {

// Dates and status are held as text, with no check of format or wording here. The optional members
// can tell an absent value from an empty string.
struct Amendment {
  std::string id;
  std::string trust_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> effective_date;
  std::string status;
  std::string created_at;
  std::optional<std::string> updated_at;

  static constexpr std::string_view record_name = "Amendment";
  static constexpr Forms forms{.value = true};
  // A new member needs an entry here as well, otherwise code that works through fields() does not
  // see it. The key is given separately from the member, so renaming the member alone leaves the
  // key unchanged.
  static constexpr auto fields() {
    return std::tuple{
        field("id", &Amendment::id),
        field("trust_id", &Amendment::trust_id),
        field("name", &Amendment::name),
        field("description", &Amendment::description),
        field("effective_date", &Amendment::effective_date),
        field("status", &Amendment::status),
        field("created_at", &Amendment::created_at),
        field("updated_at", &Amendment::updated_at)};
  }
};

struct AmendmentClause {
  std::string id;
  std::string amendment_id;
  // Distinct from `id`, which names this row: this is an optional reference and may be absent.
  std::optional<std::string> clause_id;
  std::string action;
  // May be absent while new_text may not, so a clause can carry new wording without any earlier
  // text.
  std::optional<std::string> original_text;
  std::string new_text;
  // The initialiser matters because a bool, unlike the strings, would otherwise start with an
  // indeterminate value.
  bool is_included_in_terms = false;
  std::string created_at;

  static constexpr std::string_view record_name = "AmendmentClause";
  static constexpr Forms forms{.value = true};
  static constexpr auto fields() {
    return std::tuple{
        field("id", &AmendmentClause::id),
        field("amendment_id", &AmendmentClause::amendment_id),
        field("clause_id", &AmendmentClause::clause_id),
        field("action", &AmendmentClause::action),
        field("original_text", &AmendmentClause::original_text),
        field("new_text", &AmendmentClause::new_text),
        field("is_included_in_terms", &AmendmentClause::is_included_in_terms),
        field("created_at", &AmendmentClause::created_at)};
  }
};

struct AmendmentSignature {
  std::string id;
  std::string amendment_id;
  std::string signer_name;
  std::string signer_type;
  // Kept apart from created_at, so the date of signing can differ from the time the record was
  // made.
  std::string signed_date;
  std::optional<std::string> notes;
  std::string created_at;

  static constexpr std::string_view record_name = "AmendmentSignature";
  static constexpr Forms forms{.value = true};
  static constexpr auto fields() {
    return std::tuple{
        field("id", &AmendmentSignature::id),
        field("amendment_id", &AmendmentSignature::amendment_id),
        field("signer_name", &AmendmentSignature::signer_name),
        field("signer_type", &AmendmentSignature::signer_type),
        field("signed_date", &AmendmentSignature::signed_date),
        field("notes", &AmendmentSignature::notes),
        field("created_at", &AmendmentSignature::created_at)};
  }
};

// Has no `forms` member, unlike the three records above; AuditLogEntry, described as text form
// only, leaves it out too.
struct TermsVersion {
  std::string id;
  std::string trust_id;
  // Zero until filled in; the struct does not number versions itself.
  std::int32_t version_number = 0;
  std::string terms_text;
  // None when the version names no amendment as its source.
  std::optional<std::string> generated_from_amendment_id;
  std::string created_at;

  static constexpr std::string_view record_name = "TermsVersion";
  static constexpr auto fields() {
    return std::tuple{
        field("id", &TermsVersion::id),
        field("trust_id", &TermsVersion::trust_id),
        field("version_number", &TermsVersion::version_number),
        field("terms_text", &TermsVersion::terms_text),
        field("generated_from_amendment_id", &TermsVersion::generated_from_amendment_id),
        field("created_at", &TermsVersion::created_at)};
  }
};

}  // namespace keldravine::records
