#pragma once

// The terms generator. A trust's terms are its included configured clauses in their order, then
// its included amendment clauses; the raw form keeps placeholders such as "{{TRUST_NAME}}" as
// written, the filled form puts the trust's record values in their place. Everything here works
// on the records the store reads (records/terms_sources.hpp) and touches no database.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "records/terms_sources.hpp"

namespace keldravine::services {

// Placeholder key (without braces) to the text that takes its place. The terms are filled in one
// pass, so the values go in as typed and their order never matters.
using PlaceholderMap = std::map<std::string, std::string>;

namespace terms {

// The included items of a configuration text in configuration order: only an object whose
// `is_included` is JSON true counts. The parse error, or "invalid type: ..., expected a sequence"
// for a text that is no array.
Result<std::vector<records::ConfiguredClause>> included_clauses(std::string_view configuration);

// The template's text, or its variation for the given state when it has one.
std::string default_terms(const records::ClauseTemplate& clause_template, const std::optional<std::string>& state);

// Raw terms: every text followed by a blank line, placeholders left in place.
std::string raw_terms(const records::TermsSources& sources);

// Filled terms: every placeholder of `values` filled, every other one blanked with 21 underscores.
std::string filled_terms(const records::TermsSources& sources, const PlaceholderMap& values);

// The placeholder values of a trust, from its records as stored. Each personal value is opened
// with the held key whatever `reveal` says, so that one left blank in its form (NULL, empty, or
// encrypted empty) takes the blank of a missing value, 21 underscores; any other prints as
// `printed` has it (services/personal_value.hpp): in full only when revealed or stored in clear,
// else "****".
PlaceholderMap build_entity_data(const records::PlaceholderSources& sources, bool reveal);

}  // namespace terms

}  // namespace keldravine::services
