/*
 * Runs the lock screen's and security settings' commands over the database: unlocking and locking,
 * the passphrase, recovery codes, the inactivity timeout and the audit log. A command takes the
 * database lock, builds a lock store on the held connection and, where lock rules apply, passes
 * the work to a lock engine over that store. Format checks, hashing and the sealing of recovery
 * codes come before the database is held. The locked state lives both in the process and in a
 * stored row, so locking and unlocking have to keep the two in step.
 */
#include "commands/security.hpp"

#include "base/logging.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "recovery/recovery_codes.hpp"
#include "commands/lock_support.hpp"
#include "commands/key_wrap_support.hpp"
#include "store/audit_log.hpp"
#include "store/lock_store.hpp"

namespace keldravine::commands {

namespace {

constexpr std::uint32_t kDefaultInactivityMinutes = 5;
constexpr std::uint32_t kDefaultAuditLimit = 100;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Unlocking, locking and the lock state

namespace {

// A refused passphrase or a running lockout is an ordinary reply with success false, not an error.
// It returns before the audit entry and the finishing writes, which belong to an accepted
// passphrase alone.
Result<records::UnlockResult> unlock_and_finish(LockEngine& lock, store::LockStore& rows, const Secret& passphrase) {
  const auto result = KEL_TRY(lock.unlock(passphrase));
  if (!result.success) return result;
  rows.audit_app("unlock_success", "App unlocked successfully");
  // This needs the passphrase itself, so it runs while the caller still has it. No outcome is
  // checked here, so it cannot turn the unlock into a failure.
  keep_key_under_passphrase_once(rows, passphrase);
  KEL_TRY_STATUS(lock.finish_unlock());
  return result;
}

}  // namespace

Result<records::UnlockResult> unlock_app(db::Database& database, const Secret& passphrase) {
  auto held = KEL_TRY(database.lock());
  // The engine keeps a reference to this store, so the store must be a named local that outlives
  // it.
  store::LockStore rows(*held);
  LockEngine lock(rows, database.path());
  // Kept as a result instead of returned through KEL_TRY, because an early return would skip the
  // relocking below.
  auto result = unlock_and_finish(lock, rows, passphrase);
  // A write that fails after the passphrase was accepted is answered as a failure, and the page
  // stays at the lock screen: the back end must not stay open behind it.
  if (!result) encryption::lock_app();
  return result;
}

Result<records::LockStatus> get_lock_state(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  store::LockStore rows(*held);
  return LockEngine(rows, database.path()).lock_state();
}

Result<bool> init_lock_state(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  store::LockStore rows(*held);
  return LockEngine(rows, database.path()).init_lock_state();
}

Result<void> lock_app(db::Database& database) {
  // The process is locked before the database is waited for, so a busy database or a failed row
  // write still leaves the app locked.
  encryption::lock_app();
  auto held = KEL_TRY(database.lock());
  KEL_TRY_STATUS(store::LockStore(*held).write_app_locked(true));
  // The failure count and a lockout stay: locking is no way to get the guesses back.
  logging::info(logging::kCommands, "App locked");
  return {};
}

Result<std::string> set_passphrase(db::Database& database, const Secret& passphrase) {
  KEL_TRY_STATUS(encryption::validate_passphrase_format(passphrase));
  auto held = KEL_TRY(database.lock());
  store::LockStore rows(*held);
  auto set = KEL_TRY(LockEngine(rows, database.path()).set_passphrase(passphrase));
  // The record is read back after the engine has stored it. Without one this step is skipped and
  // set-up still answers success.
  if (auto record = rows.passphrase_record()) keep_key_of_new_passphrase(rows, passphrase, *record);
  return set;
}

// ---------------------------------------------------------------------------------------------
// Lock settings

Result<bool> get_app_lock_enabled(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  return store::LockStore(*held).app_lock_enabled();
}

Result<void> set_app_lock_enabled(db::Database& database, bool enabled) {
  auto held = KEL_TRY(database.lock());
  store::LockStore rows(*held);
  return LockEngine(rows, database.path()).set_app_lock_enabled(enabled);
}

Result<std::uint32_t> get_inactivity_timeout(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  // Only an absent value becomes 5 minutes; a stored 0 is returned as 0.
  return store::LockStore(*held).inactivity_timeout().value_or(kDefaultInactivityMinutes);
}

Result<void> set_inactivity_timeout(db::Database& database, std::uint32_t minutes) {
  auto held = KEL_TRY(database.lock());
  KEL_TRY_STATUS(store::LockStore(*held).write_inactivity_timeout(minutes));
  logging::info(logging::kCommands, "Inactivity timeout set to: {} minutes", minutes);
  return {};
}

// ---------------------------------------------------------------------------------------------
// Passphrase change, reset and recovery codes

Result<std::string> change_passphrase(db::Database& database, const Secret& current_passphrase,
                                      const Secret& new_passphrase) {
  // A badly formed new passphrase returns here, before the current one is tried, so it costs no
  // counted attempt.
  KEL_TRY_STATUS(encryption::validate_passphrase_format(new_passphrase));
  auto held = KEL_TRY(database.lock());
  store::LockStore rows(*held);
  auto changed = KEL_TRY(LockEngine(rows, database.path()).change_passphrase(current_passphrase, new_passphrase));
  rows.audit_app("passphrase_change", "Passphrase changed successfully");
  return changed;
}

Result<std::string> reset_passphrase_with_recovery(db::Database& database, const Secret& recovery_code,
                                                   const Secret& new_passphrase) {
  KEL_TRY_STATUS(encryption::validate_passphrase_format(new_passphrase));
  auto held = KEL_TRY(database.lock());
  store::LockStore rows(*held);
  return LockEngine(rows, database.path()).reset_with_recovery_code(recovery_code, new_passphrase);
}

Result<std::vector<std::string>> get_recovery_codes(db::Database& database) {
  // If sealing fails, the command returns before touching the database and the current batch stays
  // in force.
  auto batch = KEL_TRY(seal_recovery_batch());
  auto held = KEL_TRY(database.lock());
  store::LockStore rows(*held);
  return LockEngine(rows, database.path()).renew_recovery_codes(std::move(batch));
}

Result<bool> verify_recovery_code(db::Database& database, const Secret& code) {
  const std::string code_hash = recovery::hash_recovery_code(code);
  auto held = KEL_TRY(database.lock());
  // This only looks: a match is not marked as used. One unused row gives true, none gives false,
  // and a failed count is an error rather than false.
  return KEL_TRY(store::LockStore(*held).count_unused_recovery_codes(code_hash)) > 0;
}

// ---------------------------------------------------------------------------------------------
// The audit log

Result<std::vector<records::AuditLogEntry>> get_audit_logs(db::Database& database, std::optional<std::string> trust_id,
                                                           std::optional<std::uint32_t> limit) {
  auto held = KEL_TRY(database.lock());
  // A missing limit means 100 entries, while an explicit 0 is passed on as 0.
  return store::AuditLog::entries(*held, trust_id, limit.value_or(kDefaultAuditLimit));
}

}  // namespace keldravine::commands
