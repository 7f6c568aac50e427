#pragma once

// Numbered copies of a grantor's details, taken around every change so earlier details can be
// looked at and put back.

#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "base/result.hpp"
#include "records/entities.hpp"

namespace keldravine::commands {

Result<records::GrantorVersion> create_grantor_version(db::Database& database, std::string grantor_id);
Result<std::vector<records::GrantorVersion>> get_grantor_versions(db::Database& database, std::string grantor_id,
                                                                  std::string entity_type);
Result<records::GrantorVersion> restore_grantor_version(db::Database& database, std::string version_id);

}  // namespace keldravine::commands
