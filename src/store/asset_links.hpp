#pragma once

// Which beneficiaries an asset goes to.

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::store {

Result<std::vector<std::string>> read_asset_beneficiaries(db::Connection& conn, std::string_view asset_id);
// The trust of an asset; the read's own error when there is no such asset.
Result<std::string> asset_trust_id(db::Connection& conn, std::string_view asset_id);
// Replaces the asset's links; the caller's transaction keeps the old ones on a failure.
Status replace_asset_beneficiaries(db::Connection& conn, std::string_view asset_id, std::string_view trust_id,
                                   const std::vector<std::string>& beneficiary_ids);

// One link; a link already there is kept as it is.
Status link_asset_beneficiary(db::Connection& conn, std::string_view asset_id, std::string_view beneficiary_id,
                              std::string_view trust_id);

}  // namespace keldravine::store
