#pragma once

#include <vector>

#include "db/database.hpp"
#include "base/result.hpp"
#include "base/json.hpp"

namespace keldravine::commands {

// The whole clause template library, seeded and promoted alike, in the table's own order.
Result<std::vector<json::Value>> get_templates(db::Database& database);

}  // namespace keldravine::commands
