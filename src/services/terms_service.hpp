#pragma once

// The terms generator. A trust's terms are its included configured clauses in their order,
// then its included amendment clauses; the raw form keeps placeholders such as
// "{{TRUST_NAME}}" as written, the filled form puts the trust's record values in their place.
// The service runs on the connection of the command that holds the database mutex and writes
// nothing.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "records/export_rows.hpp"
#include "base/result.hpp"

namespace keldravine::services {

// Placeholder key (without braces) to the text that takes its place. Keys are applied in the
// map's own (sorted) order, so filling never depends on how the map was built.
using PlaceholderMap = std::map<std::string, std::string>;

// What a personal value that still reads as ciphertext is shown as.
using records::kMaskedPersonalValue;

class TermsService {
 public:
  explicit TermsService(db::Connection& conn) : conn_(conn) {}

  // Raw terms: placeholders left in place.
  Result<std::string> generate_terms(std::string_view trust_id);

  // Filled terms: every known placeholder filled from build_entity_data(trust_id, reveal), every
  // other placeholder blanked with 21 underscores.
  Result<std::string> generate_final_terms_with_values(std::string_view trust_id, bool reveal);

  // The text of one clause template, or its variation for the given state when it has one.
  Result<std::string> get_default_terms(std::string_view clause_id, const std::optional<std::string>& state);

  // (amendment name, new text) of the trust's included amendment clauses: newest amendment
  // first, within one amendment the oldest clause first.
  Result<std::vector<std::pair<std::string, std::string>>> get_included_amendment_clauses(
      std::string_view trust_id);

  // The placeholder values of the trust. With reveal on, personal fields are decrypted with the
  // held key; a personal value that still reads as ciphertext comes out as "****".
  Result<PlaceholderMap> build_entity_data(std::string_view trust_id, bool reveal);

  // Decrypts a value that looks encrypted with the held key; anything else, and a value that
  // does not decrypt, comes back unchanged.
  static std::string maybe_decrypt(std::string_view value);

 private:
  // The clause and amendment texts of one generation, in terms order.
  Result<std::vector<std::string>> terms_texts(std::string_view trust_id);

  db::Connection& conn_;
};

}  // namespace keldravine::services
