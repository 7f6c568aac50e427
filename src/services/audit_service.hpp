#pragma once

// The append-only audit log. Callers ignore the result: a failed audit write never changes the
// command that made it.

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "lib/result.hpp"

namespace keldravine::services {

// The trust id of entries about the application itself (unlocks, passphrase changes).
inline constexpr std::string_view kSystemTrustId = "system";

struct AuditService {
  // Inserts one entry with a new UUID and the current UTC time. `details` none is stored as the
  // empty text (the listing leaves out rows whose details are null).
  static Status log(db::Connection& conn, std::string_view trust_id, std::string_view action,
                    std::string_view entity_type, std::string_view entity_id,
                    std::optional<std::string> details);
};

}  // namespace keldravine::services
