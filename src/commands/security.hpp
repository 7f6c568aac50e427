/*
 * Each command takes the database itself and acquires it inside the call, so a caller passes
 * db::Database and not a connection it already holds. Failures come back in the Result.
 */
#pragma once

// The lock, passphrase, recovery-code, lock-setting and audit-log commands.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "base/result.hpp"
#include "base/secret.hpp"
#include "records/audit_log_entry.hpp"
#include "records/lock_records.hpp"

namespace keldravine::commands {

// A wrong passphrase is a successful Result whose success field is false, so callers must look at
// both the Result and that field.
Result<records::UnlockResult> unlock_app(db::Database& database, const Secret& passphrase);
Result<records::LockStatus> get_lock_state(db::Database& database);
Result<bool> init_lock_state(db::Database& database);
Result<void> lock_app(db::Database& database);
Result<std::string> set_passphrase(db::Database& database, const Secret& passphrase);
Result<bool> get_app_lock_enabled(db::Database& database);
Result<void> set_app_lock_enabled(db::Database& database, bool enabled);
Result<std::uint32_t> get_inactivity_timeout(db::Database& database);
Result<void> set_inactivity_timeout(db::Database& database, std::uint32_t minutes);

// Both passphrase commands refuse a badly formatted new passphrase before they touch the database.
Result<std::string> change_passphrase(db::Database& database, const Secret& current_passphrase,
                                      const Secret& new_passphrase);
Result<std::string> reset_passphrase_with_recovery(db::Database& database, const Secret& recovery_code,
                                                   const Secret& new_passphrase);
// Makes a new batch on every call and replaces the current one.
Result<std::vector<std::string>> get_recovery_codes(db::Database& database);
Result<bool> verify_recovery_code(db::Database& database, const Secret& code);

// An absent limit means 100.
Result<std::vector<records::AuditLogEntry>> get_audit_logs(db::Database& database, std::optional<std::string> trust_id,
                                                           std::optional<std::uint32_t> limit);

}  // namespace keldravine::commands
