#pragma once

// What the terms of one trust are made from, as the store reads it: the clauses and amendment
// clauses their text is made of, and the people, assets and configuration their placeholders are
// filled from. The generator (services/terms_service.hpp) works on these alone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/entities.hpp"
#include "records/trust.hpp"

namespace keldravine::records {

// A clause template as the terms read it: its text and its per-state variations (the JSON text
// of an object from state to text, as stored).
struct ClauseTemplate {
  std::string default_terms;
  OptText state_variations;

  bool operator==(const ClauseTemplate&) const = default;
};

// One included item of a trust's clause configuration. `custom_text` is the item's own text when
// it has a non-empty one; otherwise the text is its template's.
struct ConfiguredClause {
  std::string clause_id;
  std::int32_t order = 0;
  OptText custom_text;

  bool operator==(const ConfiguredClause&) const = default;
};

// An included clause with the text it is printed with.
struct TermsClause {
  std::int32_t order = 0;
  std::string text;

  bool operator==(const TermsClause&) const = default;
};

// An amendment clause that is part of the terms, with the name of its amendment.
struct IncludedAmendmentClause {
  std::string amendment_name;
  std::string new_text;

  bool operator==(const IncludedAmendmentClause&) const = default;
};

// The text of the terms before any placeholder is filled.
struct TermsSources {
  std::vector<TermsClause> clauses;                  // in configuration order
  std::vector<IncludedAmendmentClause> amendments;  // newest amendment first, its oldest clause first
};

// An asset and the names of the beneficiaries it goes to.
struct AssetAllocation {
  std::string asset_name;
  std::vector<std::string> beneficiary_names;

  bool operator==(const AssetAllocation&) const = default;
};

// What the placeholder values of a trust are built from. The person records carry only the
// columns the placeholders use; their personal values are as stored.
struct PlaceholderSources {
  // Name, type, state, effective and established date; none when the row cannot be read.
  std::optional<Trust> trust;
  // Id, name, address, city, state, zip and email, in table order.
  std::vector<Grantor> grantors;
  // The distinct names found in the grantors' versions.
  std::vector<std::string> grantor_version_names;
  // The first primary trustee: name, address, city, state, zip, email, phone and powers.
  std::optional<Trustee> primary_trustee;
  std::optional<std::string> successor_trustee_name;
  std::vector<std::string> co_trustee_names;
  // Name, percentage, conditions, relationship, address, city, state and zip; is_primary is true
  // only for a row that stores exactly 1.
  std::vector<Beneficiary> beneficiaries;
  // The configuration text, for the vesting age; none when it cannot be read.
  OptText clause_configuration;
  // The first protector's name, and the first non-empty powers of any protector.
  OptText protector_name;
  OptText protector_powers;
  double total_asset_value = 0;  // in cents
  // Every asset in table order, linked or not.
  std::vector<AssetAllocation> allocations;
};

}  // namespace keldravine::records
