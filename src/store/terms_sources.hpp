#pragma once

// What the terms generator reads of a trust (records/terms_sources.hpp). The generator itself
// (services/terms_service.hpp) touches no database; the commands read through these first.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "records/terms_sources.hpp"

namespace keldravine::store {

// The trust's state; none when the trust or its state cannot be read.
std::optional<std::string> read_trust_state(db::Connection& conn, std::string_view trust_id);

// A clause template's text and state variations; not_found when there is no such template.
Result<records::ClauseTemplate> read_clause_template(db::Connection& conn, std::string_view clause_id);

// The trust's amendment clauses marked for the terms: newest amendment first, within one
// amendment the oldest clause first. One unreadable clause fails the list.
Result<std::vector<records::IncludedAmendmentClause>> read_included_amendment_clauses(db::Connection& conn,
                                                                                      std::string_view trust_id);

// Everything the placeholder values are built from, personal fields as stored: the generator
// opens each one itself, so that what it prints is decided where the value is decrypted.
// Reads that only some placeholders depend on (the primary and successor trustee, the
// configuration, the protectors, the trust row) leave their part empty when they fail; the
// others fail the whole read with their error.
Result<records::PlaceholderSources> read_placeholder_sources(db::Connection& conn, std::string_view trust_id);

}  // namespace keldravine::store
