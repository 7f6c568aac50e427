#pragma once

// Numbered copies of a grantor's details as stored (encrypted values stay encrypted).

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "records/entities.hpp"

namespace keldravine::store {

// The trust of a grantor; the read's own error when there is no such grantor.
Result<std::string> grantor_trust_id(db::Connection& conn, std::string_view grantor_id);

// Copies the grantor's stored details into its next version and answers the version written.
Result<records::GrantorVersion> snapshot_grantor(db::Connection& conn, std::string_view grantor_id);

// A grantor's versions, the newest first, as stored.
Result<std::vector<records::GrantorVersion>> read_grantor_versions(db::Connection& conn, std::string_view grantor_id);
Result<records::GrantorVersion> read_grantor_version(db::Connection& conn, std::string_view version_id);

// Puts the version's details back into its grantor.
Status restore_grantor_details(db::Connection& conn, const records::GrantorVersion& version, std::string_view now);

}  // namespace keldravine::store
