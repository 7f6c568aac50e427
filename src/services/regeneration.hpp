#pragma once

// Keeping a trust's stored terms in step with what they are made from.

#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::services {

// Replaces the stored terms with freshly generated raw terms when the trust's auto_regenerate
// column is 1 or NULL. A generation that fails leaves the stored terms alone and is no error;
// only the flag read and the update report theirs. Runs on the caller's held connection.
Status check_and_regenerate(db::Connection& conn, std::string_view trust_id);

// The same, after one of the trust's entities changed. Entity create, update, delete and grantor
// restore call it on their held connection.
Status regenerate_terms_after_entity_change(db::Connection& conn, std::string_view trust_id);

}  // namespace keldravine::services
