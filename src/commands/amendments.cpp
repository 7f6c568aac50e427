/*
 * Answers the amendment and terms version commands by passing them on to the store. Each command
 * first obtains the database through lock() and keeps the result in a local until it returns,
 * because the store call works on *held. KEL_TRY returns early with the error unchanged, so a
 * failed lock means the store is not called. What comes back is then shaped for the caller: JSON
 * text, a json::Value, a plain number or a bare status.
 */
#include "commands/amendments.hpp"

#include "records/fields.hpp"
#include "store/amendments.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

using AmendmentService = store::Amendments;

namespace {

// Gathers the text of a record or a list of records in a fresh string, since records::append_text
// only appends to an existing one.
template <class T>
std::string compact_text(const T& value) {
  std::string out;
  records::append_text(out, value);
  return out;
}

}  // namespace

Result<std::string> get_amendments(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto amendments = KEL_TRY(AmendmentService::get_amendments(*held, trust_id));
  return compact_text(amendments);
}

Result<std::int32_t> get_amendment_count(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  return AmendmentService::get_amendment_count(*held, trust_id);
}

// Unlike the listings, the detail is written by json::dump from a json::Value, whose objects hold
// their members sorted by key, and not by records::append_text.
Result<std::string> get_amendment_detail(db::Database& database, const std::string& amendment_id) {
  auto held = KEL_TRY(database.lock());
  auto detail = KEL_TRY(AmendmentService::get_amendment_detail(*held, amendment_id));
  return json::dump(detail);
}

// The record returned by the store is what gets converted, so the reply shows the amendment as the
// store reports it and not an echo of the arguments.
Result<json::Value> create_amendment(db::Database& database, const std::string& trust_id, const std::string& name,
                                     const std::optional<std::string>& description,
                                     const std::optional<std::string>& effective_date) {
  auto held = KEL_TRY(database.lock());
  auto amendment = KEL_TRY(AmendmentService::create_amendment(*held, trust_id, name, description, effective_date));
  return records::to_value(amendment);
}

Status delete_amendment(db::Database& database, const std::string& amendment_id) {
  auto held = KEL_TRY(database.lock());
  return AmendmentService::delete_amendment(*held, amendment_id);
}

Status update_amendment_status(db::Database& database, const std::string& amendment_id, const std::string& status) {
  auto held = KEL_TRY(database.lock());
  return AmendmentService::update_amendment_status(*held, amendment_id, status);
}

// A missing is_included_in_terms counts as false, so a clause is marked as part of the terms only
// on an explicit true. The other optional arguments reach the store still optional, which leaves
// it able to tell an absent text from an empty one.
Result<json::Value> add_amendment_clause(db::Database& database, const std::string& amendment_id,
                                         const std::optional<std::string>& clause_id, const std::string& action,
                                         const std::optional<std::string>& original_text, const std::string& new_text,
                                         const std::optional<bool>& is_included_in_terms) {
  auto held = KEL_TRY(database.lock());
  auto clause = KEL_TRY(AmendmentService::add_clause(*held, amendment_id, clause_id, action, original_text, new_text,
                                                     is_included_in_terms.value_or(false)));
  return records::to_value(clause);
}

Result<json::Value> add_amendment_signature(db::Database& database, const std::string& amendment_id,
                                            const std::string& signer_name, const std::string& signer_type,
                                            const std::string& signed_date, const std::optional<std::string>& notes) {
  auto held = KEL_TRY(database.lock());
  auto signature =
      KEL_TRY(AmendmentService::add_signature(*held, amendment_id, signer_name, signer_type, signed_date, notes));
  return records::to_value(signature);
}

Result<std::string> get_amendment_clauses_for_terms(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto clauses = KEL_TRY(AmendmentService::get_amendment_clauses_for_trust(*held, trust_id));
  return compact_text(clauses);
}

// The caller gives the wanted state in is_included; despite the name, nothing here reads the
// current state and inverts it.
Status toggle_amendment_clause_in_terms(db::Database& database, const std::string& clause_id, bool is_included) {
  auto held = KEL_TRY(database.lock());
  return AmendmentService::toggle_amendment_clause_inclusion(*held, clause_id, is_included);
}

Status promote_amendment_clause_to_global(db::Database& database, const std::string& clause_id) {
  auto held = KEL_TRY(database.lock());
  return AmendmentService::promote_to_global(*held, clause_id);
}

Result<std::string> get_terms_versions(db::Database& database, const std::string& trust_id) {
  auto held = KEL_TRY(database.lock());
  auto versions = KEL_TRY(AmendmentService::get_versions(*held, trust_id));
  return compact_text(versions);
}

Result<std::string> get_version_detail(db::Database& database, const std::string& version_id) {
  auto held = KEL_TRY(database.lock());
  auto version = KEL_TRY(AmendmentService::get_version(*held, version_id));
  return compact_text(version);
}

// Reads the version, checks that it belongs to the trust, and only then replaces the terms. The
// order matters: version_id alone selects the row, so the check is what ties it to trust_id. For
// example, a version stored for trust A requested with trust B returns not_found before anything
// is written. The same held database serves both the read and the write.
Result<std::string> revert_to_version(db::Database& database, const std::string& trust_id,
                                      const std::string& version_id) {
  auto held = KEL_TRY(database.lock());
  auto version = KEL_TRY(AmendmentService::get_version(*held, version_id));
  // Another trust's version must never overwrite this trust's terms; it answers like an unknown one.
  if (version.trust_id != trust_id) return not_found(std::string(db::kNoRows));
  KEL_TRY_STATUS(store::replace_trust_terms(*held, trust_id, version.terms_text));
  // Reached only when the replacement succeeded, so the returned text is the one handed to the
  // store.
  return version.terms_text;
}

}  // namespace keldravine::commands
