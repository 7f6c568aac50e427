#pragma once

// A trust's final clause configuration and its staged copies. The configuration texts are
// stored and returned exactly as received; only the terms generator reads them.

#include <string>

#include "db/database.hpp"
#include "base/result.hpp"

namespace keldravine::commands {

// {"clauses":"<final configuration text>"}, with "[]" as the text when none can be read.
Result<std::string> get_trust_clause_configs(db::Database& database, const std::string& trust_id);

// Stores the final configuration, creating the trust's row when it has none yet.
Status save_trust_clause_configs(db::Database& database, const std::string& trust_id, const std::string& clauses);

// Adds one staged copy; earlier copies stay.
Status save_temp_clause_configs(db::Database& database, const std::string& trust_id, const std::string& clauses);

// {"clauses":"<newest staged text>"}, or {"clauses":null} when there is none.
Result<std::string> get_temp_clause_configs(db::Database& database, const std::string& trust_id);

Result<bool> check_temp_exists(db::Database& database, const std::string& trust_id);

// Makes the newest staged copy final, drops every staged copy of the trust and regenerates the
// stored terms. Without a staged copy nothing changes.
Status flush_temp_to_final(db::Database& database, const std::string& trust_id);

}  // namespace keldravine::commands
