#pragma once

// Small pieces the trust, entity, tax id and grantor version commands share, and the terms step
// that several commands run: read what the terms are made from, generate, and store them.

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "encryption/pii.hpp"
#include "records/fields.hpp"
#include "base/json.hpp"
#include "services/terms_service.hpp"
#include "store/audit_log.hpp"
#include "store/entities.hpp"
#include "store/grantor_versions.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands::detail {

// An audit write never fails the command that made it, so its result is dropped here once.
inline void audit(db::Connection& conn, std::string_view trust_id, std::string_view action,
                  std::string_view entity_type, std::string_view entity_id, std::string details) {
  (void)store::AuditLog::log(conn, trust_id, action, entity_type, entity_id,
                                    std::optional<std::string>(std::move(details)));
}

// Marks the trust as changed by one of its entities.
inline Status touch_trust(db::Connection& conn, std::string_view trust_id, std::string_view now) {
  return store::touch_trust(conn, trust_id, now);
}

}  // namespace keldravine::commands::detail

namespace keldravine::commands::detail {

// Copies the grantor's stored details (encrypted values stay encrypted) into its next version,
// with its audit entry under `trust_id`.
inline Result<records::GrantorVersion> snapshot_grantor(db::Connection& conn, std::string_view grantor_id,
                                                        std::string_view trust_id) {
  auto version = KEL_TRY(store::snapshot_grantor(conn, grantor_id));
  audit(conn, trust_id, "create", "grantor_version", version.id,
        "Created grantor version " + std::to_string(version.version));
  return version;
}

using store::decrypt_on_read;
using store::execute_with;

// The trust's terms as its configuration, templates and amendments stand: raw, and filled with
// its placeholder values (personal fields decrypted only for a reveal). Errors are the reads'.
Result<std::string> generate_terms(db::Connection& conn, std::string_view trust_id);
Result<std::string> generate_filled_terms(db::Connection& conn, std::string_view trust_id, bool reveal);
Result<services::PlaceholderMap> placeholder_values(db::Connection& conn, std::string_view trust_id, bool reveal);

// Replaces the stored terms with freshly generated raw terms when the trust's auto_regenerate
// column is 1 or NULL. A generation that fails leaves the stored terms alone and is no error;
// only the flag read and the update report theirs.
Status check_and_regenerate(db::Connection& conn, std::string_view trust_id);

// The same, after one of the trust's entities changed (entity create, update, delete and
// grantor restore).
Status regenerate_terms_after_entity_change(db::Connection& conn, std::string_view trust_id);

}  // namespace keldravine::commands::detail
