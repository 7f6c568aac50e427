#pragma once

// Which beneficiaries an asset is allocated to.

#include <string>
#include <vector>

#include "db/database.hpp"
#include "base/result.hpp"

namespace keldravine::commands {

Result<std::vector<std::string>> get_asset_beneficiaries(db::Database& database, std::string asset_id);
// Replaces the asset's links as a whole: when any id cannot be linked the old links stay.
Status set_asset_beneficiaries(db::Database& database, std::string asset_id, std::vector<std::string> beneficiary_ids);

}  // namespace keldravine::commands
