#pragma once

#include "db/sqlite.hpp"
#include "lib/result.hpp"

namespace keldravine::db {

// The opening sequence after the connection is open: schema batch, tolerant column additions,
// template seed and numbered migrations.
Status prepare_schema(Connection& conn);

}  // namespace keldravine::db
