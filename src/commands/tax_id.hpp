#pragma once

// A trust's tax id, kept under "tax_id" in its settings object and encrypted like the other
// personal fields while a key is held.

#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "base/result.hpp"
#include "services/tax_id_mask.hpp"

namespace keldravine::commands {

Result<std::optional<std::string>> get_trust_tax_id(db::Database& database, std::string trust_id);
Status set_trust_tax_id(db::Database& database, std::string trust_id, std::string tax_id);
Status clear_trust_tax_id(db::Database& database, std::string trust_id);

using services::mask_tax_id;  // services/tax_id_mask.hpp

}  // namespace keldravine::commands
