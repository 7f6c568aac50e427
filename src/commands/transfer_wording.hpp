#pragma once

// Assignment wording that moves one kind of asset into a trust, filled with the trust's names.

#include <map>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "base/result.hpp"

namespace keldravine::commands {

// The clause template that holds the wording for an asset type (exact, case-sensitive).
std::string_view transfer_template_id(std::string_view asset_type);

// The wording used when the template's text cannot be read; it follows the asset type.
std::string_view fallback_transfer_wording(std::string_view asset_type);

// Replaces every "{{KEY}}" of the values except EFFECTIVE_DATE, which the screen fills itself.
// Scanning resumes after each inserted value, so a value naming a placeholder is kept as is.
std::string fill_transfer_wording(std::string wording, const std::map<std::string, std::string>& values);

Result<std::string> generate_transfer_wording(db::Database& database, std::string trust_id, std::string asset_type);

}  // namespace keldravine::commands
