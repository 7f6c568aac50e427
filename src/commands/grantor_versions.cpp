/*
 * Takes, lists and restores numbered copies of a grantor's details. Taking and restoring first
 * look up the trust that owns the grantor, since the snapshot is made for both ids. A restore
 * overwrites the grantor's present details and so does the follow-up work of an edit: it touches
 * the trust, regenerates the terms and adds an audit entry.
 */
#include "commands/grantor_versions.hpp"

#include <utility>

#include "base/logging.hpp"
#include "commands/trusts_support.hpp"
#include "base/clock.hpp"
#include "store/grantor_versions.hpp"

namespace keldravine::commands {

namespace {

Result<std::string> grantor_trust(db::Connection& conn, std::string_view grantor_id) {
  auto trust_id = store::grantor_trust_id(conn, grantor_id);
  // The prefix goes before any lookup error, so the text after the colon tells what really failed.
  if (!trust_id) return fail("Grantor not found: " + trust_id.error());
  return trust_id;
}

}  // namespace

Result<records::GrantorVersion> create_grantor_version(db::Database& database, std::string grantor_id) {
  auto held = KEL_TRY(database.lock());
  const auto trust_id = KEL_TRY(grantor_trust(*held, grantor_id));
  return detail::snapshot_grantor(*held, grantor_id, trust_id);
}

Result<std::vector<records::GrantorVersion>> get_grantor_versions(db::Database& database, std::string grantor_id,
                                                                  std::string entity_type) {
  auto held = KEL_TRY(database.lock());
  auto versions = KEL_TRY(store::read_grantor_versions(*held, grantor_id));
  // Works on the list just read, in place, and so has to come before the return.
  detail::decrypt_on_read(versions, entity_type);
  return versions;
}

Result<records::GrantorVersion> restore_grantor_version(db::Database& database, std::string version_id) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const std::string now = clock::now_rfc3339();
  const auto version = KEL_TRY(store::read_grantor_version(conn, version_id));
  const auto trust_id = KEL_TRY(grantor_trust(conn, version.grantor_id));
  // The details being replaced become the newest version, so a restore can itself be undone.
  KEL_TRY(detail::snapshot_grantor(conn, version.grantor_id, trust_id));
  // Reached only when the snapshot above succeeded: here, unlike in an entity update, a failed
  // snapshot stops the change.
  KEL_TRY_STATUS(store::restore_grantor_details(conn, version, now));
  KEL_TRY_STATUS(detail::touch_trust(conn, trust_id, now));
  // The grantor is already restored, so a failed regeneration is logged and does not fail the
  // command.
  logging::drop(logging::kCommands, "regenerating the terms",
                detail::regenerate_terms_after_entity_change(conn, trust_id));
  store::audit(conn, trust_id, "restore", "grantor_version", version_id,
                "Restored grantor " + version.grantor_id + " to version " + std::to_string(version.version));
  // Answers the version that was put back, not the snapshot just taken: restoring version 1 of 3
  // saves the present details as the newest version and returns version 1.
  return version;
}

}  // namespace keldravine::commands
