#pragma once

#include <string_view>

#include "db/sqlite.hpp"
#include "lib/result.hpp"

namespace keldravine::commands {

// Regenerates and stores a trust's terms after one of its entities changed, when the trust's
// auto_regenerate column is set. Entity create, update, delete and grantor restore call it on
// their held connection.
Status regenerate_terms_after_entity_change(db::Connection& conn, std::string_view trust_id);

}  // namespace keldravine::commands
