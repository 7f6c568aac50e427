/*
 * Reads, creates, changes and deletes the party and property records of a trust, with the kind
 * chosen by text at run time. Each change resolves the kind, writes the row, adds an audit entry,
 * then touches the trust and has its terms regenerated. Kinds marked as versioned also get a
 * snapshot, taken after a create but before an update. Snapshots and regeneration are side work:
 * when they fail, the change itself still counts.
 */
#include "commands/entities.hpp"

#include <utility>
#include <vector>

#include "base/logging.hpp"
#include "commands/trusts_support.hpp"
#include "encryption/pii.hpp"
#include "base/clock.hpp"
#include "base/uuid.hpp"
#include "records/catalogue.hpp"
#include "store/entities.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

namespace {

using records::EntityKind;

// Turns a missing catalogue entry into an error, so a successful result is never a null pointer
// and the callers can dereference it at once.
Result<const EntityKind*> find_kind(std::string_view type) {
  if (const auto* kind = records::find_entity_kind(type)) return kind;
  return fail("Unknown entity type: " + std::string(type));
}

// Touches the trust and, when that worked, has its terms regenerated; a failed regeneration is
// not the entity change's failure.
Status after_entity_change(db::Connection& conn, std::string_view trust_id, std::string_view now) {
  // A trust that cannot be touched is an error for the caller, and the terms are then not
  // regenerated.
  KEL_TRY_STATUS(detail::touch_trust(conn, trust_id, now));
  logging::drop(logging::kCommands, "regenerating the terms",
                detail::regenerate_terms_after_entity_change(conn, trust_id));
  return {};
}

}  // namespace

Result<records::EntityResponse> get_entities(db::Database& database, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  records::EntityResponse response;
  // One failing read ends the command, so the caller gets either the complete response or an
  // error, not a partly filled one.
  response.trust = KEL_TRY(store::read_trust(conn, trust_id));
  response.beneficiaries = KEL_TRY(store::read_entities<records::Beneficiary>(conn, trust_id));
  response.trustees = KEL_TRY(store::read_entities<records::Trustee>(conn, trust_id));
  response.grantors = KEL_TRY(store::read_entities<records::Grantor>(conn, trust_id));
  response.representatives = KEL_TRY(store::read_entities<records::Representative>(conn, trust_id));
  response.trust_protectors = KEL_TRY(store::read_entities<records::TrustProtector>(conn, trust_id));
  response.assets = KEL_TRY(store::read_entities<records::Asset>(conn, trust_id));
  response.documents = KEL_TRY(store::read_entities<records::Document>(conn, trust_id));
  response.meeting_minutes = KEL_TRY(store::read_entities<records::MeetingMinute>(conn, trust_id));
  return response;
}

Result<std::string> create_entity(db::Database& database, std::string entity_type, std::string trust_id,
                                  std::string name, json::Value data) {
  // Taken once, so that the new row and the touched trust carry the same time.
  const std::string now = clock::now_rfc3339();
  const std::string id = new_uuid_v4();
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // Resolved before the first write: an unknown type fails with nothing stored and nothing
  // audited.
  const EntityKind& kind = *KEL_TRY(find_kind(entity_type));

  KEL_TRY_STATUS(store::insert_entity(conn, kind, id, trust_id, name, data, now));
  // The snapshot is made from the stored grantor, so it has to follow the insert. It gives a new
  // grantor a first version to go back to.
  if (kind.versioned) {
    logging::drop(logging::kCommands, "the grantor's snapshot", detail::snapshot_grantor(conn, id, trust_id));
  }
  store::audit(conn, trust_id, "create", entity_type, id, "Created " + entity_type + ": " + name);
  // The row is already inserted when this runs, so an error returned from here does not mean that
  // the entity is missing.
  KEL_TRY_STATUS(after_entity_change(conn, trust_id, now));
  return id;
}

Result<std::string> update_entity(db::Database& database, std::string entity_type, std::string id,
                                  std::string trust_id, json::Value data) {
  const std::string now = clock::now_rfc3339();
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const EntityKind& kind = *KEL_TRY(find_kind(entity_type));

  // The version keeps the details as they were before this edit, even when the edit fails.
  if (kind.versioned) {
    logging::drop(logging::kCommands, "the grantor's snapshot", detail::snapshot_grantor(conn, id, trust_id));
  }
  // The row is found by kind and id alone. `trust_id` serves the snapshot, the audit entry and the
  // touch, so the caller must pass the trust that owns the row.
  KEL_TRY_STATUS(store::update_entity(conn, kind, id, data, now));
  // Written only after the update went through, so a failed edit leaves a snapshot but no "update"
  // entry.
  store::audit(conn, trust_id, "update", entity_type, id, "Updated " + entity_type + ": " + id);
  KEL_TRY_STATUS(after_entity_change(conn, trust_id, now));
  return id;
}

Status delete_entity(db::Database& database, std::string entity_type, std::string id, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const EntityKind& kind = *KEL_TRY(find_kind(entity_type));

  // No snapshot is taken here, even for a versioned kind: the details as last edited are not saved
  // by this command.
  KEL_TRY_STATUS(store::delete_entity(conn, kind, id));
  store::audit(conn, trust_id, "delete", entity_type, id, "Deleted " + entity_type + ": " + id);
  return after_entity_change(conn, trust_id, clock::now_rfc3339());
}

}  // namespace keldravine::commands
