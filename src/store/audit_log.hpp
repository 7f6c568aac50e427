#pragma once

// The append-only audit log. A failed audit write never changes the command that made it, so the
// commands write through `audit`, which drops the result (logged at debug level).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "records/audit_log_entry.hpp"

namespace keldravine::store {

// The trust id of entries about the application itself (unlocks, passphrase changes).
inline constexpr std::string_view kSystemTrustId = "system";

struct AuditLog {
  // Inserts one entry with a new UUID and the current UTC time. `details` none is stored as the
  // empty text (the listing leaves out rows whose details are null).
  static Status log(db::Connection& conn, std::string_view trust_id, std::string_view action,
                    std::string_view entity_type, std::string_view entity_id,
                    std::optional<std::string> details);

  // The newest `limit` entries, of one trust or of all. A row with a value that is not text is
  // left out, and a failure while stepping ends the list with what was read.
  static Result<std::vector<records::AuditLogEntry>> entries(db::Connection& conn,
                                                             const std::optional<std::string>& trust_id,
                                                             std::int64_t limit);
};

// An entry as every command writes it: a failure is logged at debug level and changes nothing else.
void audit(db::Connection& conn, std::string_view trust_id, std::string_view action, std::string_view entity_type,
           std::string_view entity_id, std::string details);

}  // namespace keldravine::store
