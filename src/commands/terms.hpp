#pragma once

// The terms commands: raw terms for the editor, the filled preview, storing the edited text and
// the notarisation flag, and the automatic regeneration that entity changes and flushes run.

#include <string>
#include <string_view>

#include "db/database.hpp"
#include "base/result.hpp"
#include "commands/trusts_support.hpp"

namespace keldravine::commands {

Result<std::string> generate_terms_command(db::Database& database, const std::string& trust_id);

// Filled terms with personal fields as stored (never decrypted, whatever the export switch holds).
Result<std::string> generate_terms_preview_command(db::Database& database, const std::string& trust_id);

Status update_trust_terms(db::Database& database, const std::string& trust_id, const std::string& terms);
Status update_trust_terms_notarized(db::Database& database, const std::string& trust_id, bool notarized);

// See commands/trusts_support.hpp.
using detail::check_and_regenerate;

}  // namespace keldravine::commands
