/*
 * Declares the operations on amendments as static functions that keep no state between calls: what
 * they share is the database behind the connection passed to each. Reads and inserts return a
 * Result with the value or the error, while updates and deletes return a plain Status. The ids in
 * returned records are what the later calls take.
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
#include "base/result.hpp"
#include "records/amendments.hpp"
#include "base/json.hpp"

namespace keldravine::store {

using records::Amendment;
using records::AmendmentClause;
using records::AmendmentSignature;
using records::TermsVersion;

// Groups the functions under one name and has no data members, so callers need no instance.
struct Amendments {
  static Result<Amendment> create_amendment(db::Connection& conn, const std::string& trust_id,
                                            const std::string& name, const std::optional<std::string>& description,
                                            const std::optional<std::string>& effective_date);
  static Result<std::vector<Amendment>> get_amendments(db::Connection& conn, const std::string& trust_id);
  static Result<std::int32_t> get_amendment_count(db::Connection& conn, const std::string& trust_id);
  // Returns JSON and not a record because it joins one amendment with its lists of clauses and
  // signatures.
  static Result<json::Value> get_amendment_detail(db::Connection& conn, const std::string& amendment_id);
  static Status update_amendment_status(db::Connection& conn, const std::string& amendment_id,
                                        const std::string& status);
  // Removes the amendment's clauses and signatures too; callers that need all or nothing must open
  // the transaction themselves.
  static Status delete_amendment(db::Connection& conn, const std::string& amendment_id);
  static Result<AmendmentClause> add_clause(db::Connection& conn, const std::string& amendment_id,
                                            const std::optional<std::string>& clause_id, const std::string& action,
                                            const std::optional<std::string>& original_text,
                                            const std::string& new_text, bool included_in_terms);
  static Result<AmendmentSignature> add_signature(db::Connection& conn, const std::string& amendment_id,
                                                  const std::string& signer_name, const std::string& signer_type,
                                                  const std::string& signed_date,
                                                  const std::optional<std::string>& notes);
  // Each value is a clause's JSON with an added "amendment_name", which AmendmentClause has no
  // field for.
  static Result<std::vector<json::Value>> get_amendment_clauses_for_trust(db::Connection& conn,
                                                                          const std::string& trust_id);
  // Here and in promote_to_global, clause_id is the id of the AmendmentClause returned by
  // add_clause, not the optional clause_id passed into it.
  static Status toggle_amendment_clause_inclusion(db::Connection& conn, const std::string& clause_id, bool included);
  static Status promote_to_global(db::Connection& conn, const std::string& clause_id);

  static Result<std::vector<TermsVersion>> get_versions(db::Connection& conn, const std::string& trust_id);
  static Result<TermsVersion> get_version(db::Connection& conn, const std::string& version_id);
};

}  // namespace keldravine::store
