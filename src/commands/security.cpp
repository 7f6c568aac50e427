#include "commands/security.hpp"

#include <charconv>
#include <limits>

#include "db/transaction.hpp"
#include "encryption/encryption.hpp"
#include "encryption/keyring.hpp"
#include "encryption/lock_state.hpp"
#include "encryption/personal_data.hpp"
#include "encryption/pii.hpp"
#include "lib/clock.hpp"
#include "lib/logging.hpp"
#include "recovery/recovery_codes.hpp"
#include "services/audit_service.hpp"

namespace keldravine::commands {

namespace {

using db::Transaction;
using services::AuditService;
using services::kSystemTrustId;

// ---- the settings rows of the lock ----
// Keys are our own constants and appear literally in the statements; values are bound.

constexpr std::string_view kPassphraseHash = "passphrase_hash";
constexpr std::string_view kAppLocked = "app_locked";
constexpr std::string_view kAppLockEnabled = "app_lock_enabled";
constexpr std::string_view kFailedAttempts = "failed_attempts";
constexpr std::string_view kLockoutUntil = "lockout_until";
constexpr std::string_view kPiiMigrationDone = "pii_migration_done";
constexpr std::string_view kInactivityTimeout = "inactivity_timeout";
// Files written before the key moved to the keyring may still hold it here, in clear.
constexpr std::string_view kLegacyDbKey = "db_encryption_key";

constexpr std::uint32_t kDefaultFailedAttempts = 3;
constexpr std::uint32_t kDefaultInactivityMinutes = 5;
constexpr std::uint32_t kDefaultAuditLimit = 100;

constexpr std::string_view kAlreadySet = "A passphrase is already set";
constexpr std::string_view kCodesNeedUnlock = "Recovery codes can only be renewed while unlocked";
constexpr std::string_view kAppLockNeedsUnlock = "App must be unlocked to change the app lock";
constexpr std::string_view kIncorrectCurrent = "Current passphrase is incorrect";
constexpr std::string_view kInvalidCode = "Invalid or already used recovery code";
constexpr std::string_view kNoSalt = "Failed to extract salt from new hash";
constexpr std::string_view kOldKeyStays = "The old encryption key could not be removed from the keyring";
constexpr std::string_view kKeyUnavailable =
    "The encryption key is not available, so a reset would make encrypted data unreadable";

// A read that fails counts as a missing row.
std::optional<std::string> read_setting(db::Connection& conn, std::string_view key) {
  auto value = conn.query_row("SELECT value FROM settings WHERE key = '" + std::string(key) + "'", {},
                              [](const db::Row& row) { return row.text(0); });
  if (!value) return std::nullopt;
  return std::move(*value);
}

Status write_setting(db::Connection& conn, std::string_view key, std::string_view value) {
  KEL_TRY_STATUS(conn.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('" + std::string(key) + "', ?)",
                              {value}));
  return {};
}

void delete_setting(db::Connection& conn, std::string_view key) {
  (void)conn.execute("DELETE FROM settings WHERE key = '" + std::string(key) + "'");
}

void delete_lockout(db::Connection& conn) {
  delete_setting(conn, kFailedAttempts);
  delete_setting(conn, kLockoutUntil);
}

bool is_true(const std::optional<std::string>& value) { return value && *value == "true"; }

// Plain decimal digits with an optional leading "+", within the type's range.
template <class T>
std::optional<T> parse_unsigned(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view digits(*text);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::uint64_t now_seconds() {
  const auto seconds = clock::unix_seconds();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void audit_app(db::Connection& conn, std::string_view action, std::string details) {
  (void)AuditService::log(conn, kSystemTrustId, action, "app", "app", std::move(details));
}

// The stored database key: the keyring's item, else a row left by an older file, which moves to
// the keyring (the row goes only once the keyring holds the key, or a reset could not use it).
std::optional<std::string> load_db_key(db::Connection& conn, const db::Database& database) {
  if (auto key = encryption::load_stored_db_key(database.path())) return key;
  auto legacy = read_setting(conn, kLegacyDbKey);
  if (legacy && encryption::store_db_key(database.path(), *legacy)) delete_setting(conn, kLegacyDbKey);
  return legacy;
}

// Keeps the key in the keyring; the settings never hold it.
void store_db_key(db::Connection& conn, const db::Database& database, std::string_view key) {
  if (encryption::store_db_key(database.path(), key)) delete_setting(conn, kLegacyDbKey);
}

// Set-up is over once a first unlock has happened: from then on values may be encrypted under
// the key of the stored passphrase, and a new record would make them unreadable.
bool setup_complete(db::Connection& conn, const db::Database& database) {
  if (is_true(read_setting(conn, kPiiMigrationDone))) return true;
  if (encryption::is_unlocked()) return true;
  if (!read_setting(conn, kPassphraseHash)) {
    // The keyring outlives the file: an item for this path while the file holds no record was
    // left by an earlier file there (removed to start over). Its key opens nothing here, and
    // kept it would block set-up for good and later pass for the new passphrase's key.
    // A file that already holds encrypted values is no fresh start: its key is kept.
    if (encryption::load_stored_db_key(database.path())) {
      auto encrypted = encryption::any_personal_value_encrypted(conn);
      if (!encrypted || *encrypted) return true;
      encryption::clear_stored_db_key(database.path());
    }
    return read_setting(conn, kLegacyDbKey).has_value();
  }
  return load_db_key(conn, database).has_value();
}

// The end of a passphrase change or reset: the stored key item goes before the commit and the
// new one is written after it, so no failure leaves an old key passing for the current one. An
// item that cannot be removed stops the change (rolled back), since the new key's write may fail
// just as well and leave the old one in place.
Status commit_with_new_key(db::Connection& conn, Transaction& transaction, const db::Database& database,
                           const std::string& new_key) {
  KEL_TRY_STATUS(conn.execute("DELETE FROM settings WHERE key = 'db_encryption_key'"));
  const auto previous = encryption::load_stored_db_key(database.path());
  if (!encryption::clear_stored_db_key(database.path()) && previous) return fail(std::string(kOldKeyStays));
  if (auto committed = transaction.commit(); !committed) {
    if (previous) encryption::store_db_key(database.path(), *previous);
    return committed;
  }
  encryption::store_db_key(database.path(), new_key);
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Unlocking, locking and the lock state

Result<records::UnlockResult> unlock_app(db::Database& database, std::string passphrase) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;

  if (auto lockout_until = parse_unsigned<std::uint64_t>(read_setting(conn, kLockoutUntil))) {
    const std::uint64_t now = now_seconds();
    if (*lockout_until > now) {
      const auto attempts =
          parse_unsigned<std::uint32_t>(read_setting(conn, kFailedAttempts)).value_or(kDefaultFailedAttempts);
      return records::UnlockResult{false, attempts, *lockout_until - now};
    }
    delete_lockout(conn);
    encryption::reset_failed_attempts();
    logging::info(logging::kCommands, "Lockout expired, reset for new attempts");
  }

  if (encryption::unlock_app(passphrase)) {
    logging::info(logging::kCommands, "App unlocked successfully");
    encryption::set_lock_state(false);
    encryption::reset_failed_attempts();
    KEL_TRY_STATUS(conn.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('app_locked', 'false')"));
    delete_lockout(conn);
    // A keyring that does not answer never fails an unlock; the key stays held in memory.
    if (auto key = encryption::get_stored_db_key()) store_db_key(conn, database, *key);
    audit_app(conn, "unlock_success", "App unlocked successfully");
    if (!is_true(read_setting(conn, kPiiMigrationDone))) {
      logging::info(logging::kCommands, "Running PII auto-migration...");
      KEL_TRY_STATUS(encryption::migrate_plaintext_pii(conn));
      KEL_TRY_STATUS(
          conn.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('pii_migration_done', 'true')"));
      logging::info(logging::kCommands, "PII auto-migration completed");
    }
    return records::UnlockResult{true, 0, std::nullopt};
  }

  logging::warn(logging::kCommands, "Failed unlock attempt");
  const auto [attempts, lockout_end] = encryption::record_failed_attempt();
  (void)write_setting(conn, kFailedAttempts, std::to_string(attempts));
  audit_app(conn, "unlock_failed", "Failed unlock attempt " + std::to_string(attempts));
  if (lockout_end) {
    (void)write_setting(conn, kLockoutUntil, std::to_string(*lockout_end));
    const std::uint64_t now = now_seconds();
    return records::UnlockResult{false, attempts, *lockout_end > now ? *lockout_end - now : 0};
  }
  return records::UnlockResult{false, attempts, std::nullopt};
}

Result<records::LockStatus> get_lock_state(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;

  auto record = read_setting(conn, kPassphraseHash);
  const bool has_passphrase = record.has_value();

  std::optional<std::uint64_t> lockout_in_force;
  if (auto lockout_until = parse_unsigned<std::uint64_t>(read_setting(conn, kLockoutUntil))) {
    if (*lockout_until > now_seconds()) {
      lockout_in_force = *lockout_until;
    } else {
      delete_lockout(conn);
      logging::info(logging::kCommands, "Lockout expired, reset failed attempts");
    }
  }

  const auto enabled_setting = read_setting(conn, kAppLockEnabled);
  const bool enabled = !enabled_setting || *enabled_setting == "true";
  encryption::init_from_settings(std::move(record), enabled);

  if (has_passphrase && !enabled) {
    if (auto key = load_db_key(conn, database)) encryption::set_stored_db_key(std::move(*key));
  }
  return records::LockStatus{has_passphrase, enabled, lockout_in_force};
}

Result<bool> init_lock_state(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;

  auto record = read_setting(conn, kPassphraseHash);
  const auto app_locked = read_setting(conn, kAppLocked);
  const auto enabled_setting = read_setting(conn, kAppLockEnabled);
  const bool disabled = enabled_setting && *enabled_setting != "true";
  const bool locked = disabled ? false : (!app_locked || *app_locked == "true");
  const bool has_record = record.has_value();
  encryption::init_from_settings(std::move(record), locked);

  if (disabled && has_record) {
    if (auto key = load_db_key(conn, database)) {
      encryption::set_stored_db_key(std::move(*key));
      logging::info(logging::kCommands, "Restored encryption key from settings (app lock disabled)");
    }
  }
  logging::info(logging::kCommands, "Lock state initialized: locked={}", locked);
  return locked;
}

Result<void> lock_app(db::Database& database) {
  encryption::lock_app();
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  KEL_TRY_STATUS(conn.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('app_locked', 'true')"));
  delete_lockout(conn);
  logging::info(logging::kCommands, "App locked");
  return {};
}

Result<std::string> set_passphrase(db::Database& database, std::string passphrase) {
  KEL_TRY_STATUS(encryption::validate_passphrase_format(passphrase));
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // Checked before memory changes: replacing the record after the first unlock would strand
  // every encrypted value (changing goes through change_passphrase or the reset).
  if (setup_complete(conn, database)) return fail(std::string(kAlreadySet));

  const std::string record = encryption::set_app_passphrase(passphrase);
  KEL_TRY_STATUS(write_setting(conn, kPassphraseHash, record));
  KEL_TRY_STATUS(conn.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('app_locked', 'true')"));
  logging::info(logging::kCommands, "Passphrase set and app locked");
  return std::string("Passphrase set successfully");
}

// ---------------------------------------------------------------------------------------------
// Lock settings

Result<bool> get_app_lock_enabled(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  const auto value = read_setting(*held, kAppLockEnabled);
  return !value || *value == "true";
}

Result<void> set_app_lock_enabled(db::Database& database, bool enabled) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // Turning the lock off loads the key without a passphrase: only someone already past the lock
  // screen may do that.
  if (!enabled && encryption::is_app_locked()) return fail(std::string(kAppLockNeedsUnlock));
  KEL_TRY_STATUS(write_setting(conn, kAppLockEnabled, enabled ? "true" : "false"));
  if (!enabled && !encryption::is_unlocked()) {
    if (auto key = load_db_key(conn, database)) {
      encryption::set_stored_db_key(std::move(*key));
      logging::info(logging::kCommands, "Restored encryption key when disabling app lock");
    }
  }
  logging::info(logging::kCommands, "App lock enabled set to: {}", enabled);
  return {};
}

Result<std::uint32_t> get_inactivity_timeout(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  return parse_unsigned<std::uint32_t>(read_setting(*held, kInactivityTimeout)).value_or(kDefaultInactivityMinutes);
}

Result<void> set_inactivity_timeout(db::Database& database, std::uint32_t minutes) {
  auto held = KEL_TRY(database.lock());
  KEL_TRY_STATUS(write_setting(*held, kInactivityTimeout, std::to_string(minutes)));
  logging::info(logging::kCommands, "Inactivity timeout set to: {} minutes", minutes);
  return {};
}

// ---------------------------------------------------------------------------------------------
// Passphrase change, reset and recovery codes

Result<std::string> change_passphrase(db::Database& database, std::string current_passphrase,
                                      std::string new_passphrase) {
  KEL_TRY_STATUS(encryption::validate_passphrase_format(new_passphrase));

  // The check leaves the lock state alone: memory changes only once the change has committed.
  const auto held_record = encryption::snapshot_lock_state().passphrase_hash;
  if (!held_record) return fail(std::string(kIncorrectCurrent));
  const auto colon = held_record->find(':');
  if (colon == std::string::npos || held_record->find(':', colon + 1) != std::string::npos) {
    return fail(std::string(kIncorrectCurrent));
  }
  const std::string old_salt = held_record->substr(0, colon);
  if (!encryption::verify_passphrase(current_passphrase, old_salt, held_record->substr(colon + 1))) {
    return fail(std::string(kIncorrectCurrent));
  }
  const std::string old_key = encryption::derive_db_key(current_passphrase, old_salt);
  const std::string new_record = encryption::make_passphrase_record(new_passphrase);
  const auto new_salt = encryption::get_salt_from_hash(new_record);
  if (!new_salt) return fail(std::string(kNoSalt));
  const std::string new_key = encryption::derive_db_key(new_passphrase, *new_salt);

  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  auto transaction = KEL_TRY(Transaction::begin(conn, "BEGIN IMMEDIATE"));
  KEL_TRY_STATUS(write_setting(conn, kPassphraseHash, new_record));
  KEL_TRY_STATUS(encryption::reencrypt_personal_values(conn, old_key, new_key));
  KEL_TRY_STATUS(commit_with_new_key(conn, transaction, database, new_key));

  // The user has just proved the passphrase: the screens stay open.
  encryption::adopt_new_passphrase(new_record, new_key);
  logging::info(logging::kCommands, "Passphrase changed successfully with data re-encryption");
  audit_app(conn, "passphrase_change", "Passphrase changed successfully");
  return std::string("Passphrase changed successfully");
}

Result<std::string> reset_passphrase_with_recovery(db::Database& database, std::string recovery_code,
                                                   std::string new_passphrase) {
  KEL_TRY_STATUS(encryption::validate_passphrase_format(new_passphrase));
  const std::string code_hash = recovery::hash_recovery_code(recovery_code);

  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  auto transaction = KEL_TRY(Transaction::begin(conn, "BEGIN IMMEDIATE"));
  const auto consumed =
      KEL_TRY(conn.execute("UPDATE recovery_codes SET consumed = 1 WHERE hash = ? AND consumed = 0", {code_hash}));
  if (consumed == 0) return fail(std::string(kInvalidCode));

  auto old_key = encryption::get_stored_db_key();
  if (!old_key) old_key = load_db_key(conn, database);
  if (!old_key && KEL_TRY(encryption::any_personal_value_encrypted(conn))) return fail(std::string(kKeyUnavailable));

  const std::string new_record = encryption::make_passphrase_record(new_passphrase);
  KEL_TRY_STATUS(write_setting(conn, kPassphraseHash, new_record));
  const auto new_salt = encryption::get_salt_from_hash(new_record);
  if (!new_salt) return fail(std::string(kNoSalt));
  const std::string new_key = encryption::derive_db_key(new_passphrase, *new_salt);
  (void)conn.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('app_locked', 'false')");
  if (old_key) KEL_TRY_STATUS(encryption::reencrypt_personal_values(conn, *old_key, new_key));
  KEL_TRY_STATUS(commit_with_new_key(conn, transaction, database, new_key));

  encryption::adopt_new_passphrase(new_record, new_key);
  logging::info(logging::kCommands, "Passphrase reset via recovery code");
  return std::string("Passphrase reset successfully");
}

Result<std::vector<std::string>> get_recovery_codes(db::Database& database) {
  auto batch = recovery::generate_recovery_codes();
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // The batch shown right after set-up is issued while still locked; later ones need the user
  // past the lock screen, since a code resets the passphrase.
  if (encryption::is_app_locked() && setup_complete(conn, database)) return fail(std::string(kCodesNeedUnlock));

  // One transaction, so a failure keeps the codes the user already has.
  auto transaction = KEL_TRY(Transaction::begin(conn, "BEGIN IMMEDIATE"));
  KEL_TRY_STATUS(conn.execute("DELETE FROM recovery_codes"));
  for (const auto& [code, hash] : batch) {
    KEL_TRY_STATUS(conn.execute("INSERT INTO recovery_codes (hash, consumed) VALUES (?, 0)", {hash}));
  }
  KEL_TRY_STATUS(transaction.commit());
  std::vector<std::string> codes;
  codes.reserve(batch.size());
  for (auto& [code, hash] : batch) codes.push_back(std::move(code));
  return codes;
}

Result<bool> verify_recovery_code(db::Database& database, std::string code) {
  const std::string code_hash = recovery::hash_recovery_code(code);
  auto held = KEL_TRY(database.lock());
  const auto count = KEL_TRY(held->query_row("SELECT COUNT(*) FROM recovery_codes WHERE hash = ? AND consumed = 0",
                                             {code_hash}, [](const db::Row& row) { return row.i64(0); }));
  return count > 0;
}

// ---------------------------------------------------------------------------------------------
// The audit log

Result<std::vector<records::AuditLogEntry>> get_audit_logs(db::Database& database, std::optional<std::string> trust_id,
                                                           std::optional<std::uint32_t> limit) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const std::int64_t rows_wanted = limit.value_or(kDefaultAuditLimit);

  constexpr std::string_view kColumns = "SELECT id, trust_id, action, entity_type, entity_id, details, timestamp FROM audit_logs";
  auto statement = KEL_TRY(conn.prepare(
      trust_id ? std::string(kColumns) + " WHERE trust_id = ?1 ORDER BY timestamp DESC LIMIT ?2"
               : std::string(kColumns) + " ORDER BY timestamp DESC LIMIT ?1"));
  if (trust_id) {
    KEL_TRY_STATUS(statement.bind(1, *trust_id));
    KEL_TRY_STATUS(statement.bind(2, rows_wanted));
  } else {
    KEL_TRY_STATUS(statement.bind(1, rows_wanted));
  }

  std::vector<records::AuditLogEntry> entries;
  auto first = statement.step();
  if (!first) return std::unexpected(first.error());
  for (bool has_row = *first; has_row;) {
    const auto row = statement.row();
    auto id = row.text(0), trust = row.text(1), action = row.text(2), entity_type = row.text(3),
         entity_id = row.text(4), details = row.text(5), timestamp = row.text(6);
    // A row with a value that is not text (a NULL details written outside the system) is left out.
    if (id && trust && action && entity_type && entity_id && details && timestamp) {
      entries.push_back({std::move(*id), std::move(*trust), std::move(*action), std::move(*entity_type),
                         std::move(*entity_id), std::move(*details), std::move(*timestamp)});
    }
    auto next = statement.step();
    if (!next) break;  // a failure while stepping ends the list with what was read
    has_row = *next;
  }
  return entries;
}

}  // namespace keldravine::commands
