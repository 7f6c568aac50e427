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
  store::audit(conn, trust_id, "create", "grantor_version", version.id,
        "Created grantor version " + std::to_string(version.version));
  return version;
}

using store::decrypt_on_read;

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
