/*
 * Declares the commands for a trust's amendments, their clauses and signatures, and its stored
 * terms versions. Each takes the database and locks it itself, so a caller passes the Database and
 * not an already locked handle. Failures come back in the Result or Status, which must be read or
 * dropped on purpose.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/database.hpp"
#include "base/result.hpp"
#include "base/json.hpp"

namespace keldravine::commands {

// Listings and the detail answer JSON text inside a string, which the page parses again.
Result<std::string> get_amendments(db::Database& database, const std::string& trust_id);
// Answers a number directly, with no JSON text to parse.
Result<std::int32_t> get_amendment_count(db::Database& database, const std::string& trust_id);
Result<std::string> get_amendment_detail(db::Database& database, const std::string& amendment_id);
// Answers a JSON value, not text in a string as the listings do; the clause and signature
// additions below do the same.
Result<json::Value> create_amendment(db::Database& database, const std::string& trust_id, const std::string& name,
                                     const std::optional<std::string>& description,
                                     const std::optional<std::string>& effective_date);
Status delete_amendment(db::Database& database, const std::string& amendment_id);
Status update_amendment_status(db::Database& database, const std::string& amendment_id, const std::string& status);
// Leaving out is_included_in_terms has the same effect as passing false.
Result<json::Value> add_amendment_clause(db::Database& database, const std::string& amendment_id,
                                         const std::optional<std::string>& clause_id, const std::string& action,
                                         const std::optional<std::string>& original_text, const std::string& new_text,
                                         const std::optional<bool>& is_included_in_terms);
Result<json::Value> add_amendment_signature(db::Database& database, const std::string& amendment_id,
                                            const std::string& signer_name, const std::string& signer_type,
                                            const std::string& signed_date, const std::optional<std::string>& notes);
Result<std::string> get_amendment_clauses_for_terms(db::Database& database, const std::string& trust_id);
// Sets the flag to is_included, so repeating a call with the same value asks for the same state
// again.
Status toggle_amendment_clause_in_terms(db::Database& database, const std::string& clause_id, bool is_included);
Status promote_amendment_clause_to_global(db::Database& database, const std::string& clause_id);

// Stored terms versions.
Result<std::string> get_terms_versions(db::Database& database, const std::string& trust_id);
Result<std::string> get_version_detail(db::Database& database, const std::string& version_id);
// On success the answer is the restored terms text itself, not JSON. A version of a different
// trust gives an error of kind not_found and leaves the terms as they were.
Result<std::string> revert_to_version(db::Database& database, const std::string& trust_id,
                                      const std::string& version_id);

}  // namespace keldravine::commands
