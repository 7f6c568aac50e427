#include "commands/security.hpp"

#include <charconv>
#include <limits>

#include "db/transaction.hpp"
#include "encryption/codec.hpp"
#include "encryption/crypto.hpp"
#include "encryption/encryption.hpp"
#include "encryption/key_wrap.hpp"
#include "encryption/keyring.hpp"
#include "encryption/lock_state.hpp"
#include "encryption/personal_data.hpp"
#include "encryption/pii.hpp"
#include "base/clock.hpp"
#include "base/logging.hpp"
#include "recovery/recovery_codes.hpp"
#include "store/audit_log.hpp"
#include "store/recovery_codes.hpp"
#include "store/settings.hpp"

namespace keldravine::commands {

namespace {

using db::Transaction;
using store::AuditLog;
using store::kSystemTrustId;

// ---- the settings rows of the lock ----
// Keys are our own constants and appear literally in the statements; values are bound.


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
constexpr std::string_view kCannotKeepKey = "The app lock cannot be turned off without a secret service to keep the key";
constexpr std::string_view kTooManyAttempts = "Too many failed attempts. Try again in ";
constexpr std::string_view kCannotSealRecoveryKey = "The recovery key could not be sealed";

// A recovery-code row whose key derivation asks for more than this is not one we wrote.
constexpr std::int64_t kMaxCodeIterations = 100 * static_cast<std::int64_t>(encryption::kRecoveryCodeIterations);

using store::Setting;
using store::read_setting;
using store::write_setting;

// A row that cannot be removed is left; the next write replaces it.
void forget_setting(db::Connection& conn, Setting setting) { (void)store::delete_setting(conn, setting); }

void delete_lockout(db::Connection& conn) {
  forget_setting(conn, Setting::failed_attempts);
  forget_setting(conn, Setting::lockout_until);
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
  (void)AuditLog::log(conn, kSystemTrustId, action, "app", "app", std::move(details));
}

// The stored database key: the keyring's item, else a row left by an older file, which moves to
// the keyring (the row goes only once the keyring holds the key, or a reset could not use it).
std::optional<Secret> load_db_key(db::Connection& conn, const db::Database& database) {
  if (auto key = encryption::load_stored_db_key(database.path())) return Secret(std::move(*key));
  auto legacy = read_setting(conn, Setting::legacy_db_key);
  if (!legacy) return std::nullopt;
  Secret key(std::move(*legacy));
  if (encryption::store_db_key(database.path(), key)) forget_setting(conn, Setting::legacy_db_key);
  return key;
}

// Keeps the key in the keyring; the settings never hold it.
void store_db_key(db::Connection& conn, const db::Database& database, std::string_view key) {
  if (encryption::store_db_key(database.path(), key)) forget_setting(conn, Setting::legacy_db_key);
}

// Set-up is over once a first unlock has happened: from then on values may be encrypted under
// the key of the stored passphrase, and a new record would make them unreadable.
bool setup_complete(db::Connection& conn, const db::Database& database) {
  if (is_true(read_setting(conn, Setting::pii_migration_done))) return true;
  if (encryption::is_unlocked()) return true;
  if (!read_setting(conn, Setting::passphrase_hash)) {
    // The keyring outlives the file: an item for this path while the file holds no record was
    // left by an earlier file there (removed to start over). Its key opens nothing here, and
    // kept it would block set-up for good and later pass for the new passphrase's key.
    // A file that already holds encrypted values is no fresh start: its key is kept.
    if (encryption::load_stored_db_key(database.path())) {
      auto encrypted = encryption::any_personal_value_encrypted(conn);
      if (!encrypted || *encrypted) return true;
      encryption::clear_stored_db_key(database.path());
    }
    return read_setting(conn, Setting::legacy_db_key).has_value();
  }
  return load_db_key(conn, database).has_value();
}

// The end of a passphrase change or reset: the stored key item goes before the commit and the
// new one is written after it, so no failure leaves an old key passing for the current one. An
// item that cannot be removed stops the change (rolled back), since the new key's write may fail
// just as well and leave the old one in place.
Status commit_with_new_key(db::Connection& conn, Transaction& transaction, const db::Database& database,
                           const Secret& new_key) {
  KEL_TRY_STATUS(store::delete_setting(conn, Setting::legacy_db_key));
  const auto previous = encryption::load_stored_db_key(database.path());
  if (!encryption::clear_stored_db_key(database.path()) && previous) return fail(std::string(kOldKeyStays));
  if (auto committed = transaction.commit(); !committed) {
    if (previous) encryption::store_db_key(database.path(), *previous);
    return committed;
  }
  encryption::store_db_key(database.path(), new_key);
  return {};
}

// As the lock screen shows a time: whole minutes, a colon, the seconds in two digits (5:00, 0:59).
std::string minutes_and_seconds(std::uint64_t seconds) {
  const std::uint64_t rest = seconds % 60;
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

// The seconds left of a lockout in force, else none. An ended lockout is removed here, with the
// count it ended, so the next attempts count from 1 again.
std::optional<std::uint64_t> lockout_left(db::Connection& conn) {
  auto lockout_until = parse_unsigned<std::uint64_t>(read_setting(conn, Setting::lockout_until));
  if (!lockout_until) return std::nullopt;
  const std::uint64_t now = now_seconds();
  if (*lockout_until > now) return *lockout_until - now;
  delete_lockout(conn);
  encryption::reset_failed_attempts();
  logging::info(logging::kCommands, "Lockout expired, reset for new attempts");
  return std::nullopt;
}

// The stored count is the one that counts: a reload of the lock state or a restart never gives
// the guesses back.
void restore_stored_count(db::Connection& conn) {
  if (auto stored = parse_unsigned<std::uint32_t>(read_setting(conn, Setting::failed_attempts))) {
    encryption::restore_failed_attempts(*stored);
  }
}

// A refused passphrase, whichever command checked it.
records::UnlockResult count_failed_attempt(db::Connection& conn) {
  logging::warn(logging::kCommands, "Failed unlock attempt");
  restore_stored_count(conn);
  const auto [attempts, lockout_end] = encryption::record_failed_attempt();
  (void)write_setting(conn, Setting::failed_attempts, std::to_string(attempts));
  audit_app(conn, "unlock_failed", "Failed unlock attempt " + std::to_string(attempts));
  if (lockout_end) {
    (void)write_setting(conn, Setting::lockout_until, std::to_string(*lockout_end));
    const std::uint64_t now = now_seconds();
    return records::UnlockResult{false, attempts, *lockout_end > now ? *lockout_end - now : 0};
  }
  return records::UnlockResult{false, attempts, std::nullopt};
}

// Loads the held count from the settings after init_from_settings has cleared it.
void reload_count(db::Connection& conn, std::uint32_t held_before, bool lockout_ended) {
  if (lockout_ended) return;
  encryption::restore_failed_attempts(held_before);
  restore_stored_count(conn);
}

// ---- the recovery key of the codes ----

// The recovery key, opened with the database key; none when the batch has none or it does not open.
std::optional<Secret> recovery_key_from_db_key(db::Connection& conn, std::string_view db_key_hex) {
  const auto wrapped = read_setting(conn, Setting::recovery_key_under_db_key);
  const auto key = encryption::database_key_bytes(db_key_hex);
  if (!wrapped || !key) return std::nullopt;
  return encryption::unwrap_key(*key, *wrapped);
}

// The database key, opened with the recovery key.
std::optional<Secret> db_key_from_recovery_key(db::Connection& conn, std::string_view recovery_key) {
  const auto wrapped = read_setting(conn, Setting::db_key_under_recovery_key);
  if (!wrapped) return std::nullopt;
  auto key = encryption::unwrap_key(recovery_key, *wrapped);
  if (!key) return std::nullopt;
  return encryption::database_key_hex(*key);
}

// The caller's transaction keeps the two rows together.
Status write_recovery_wraps(db::Connection& conn, std::string_view recovery_key, std::string_view db_key_hex) {
  const auto key = encryption::database_key_bytes(db_key_hex);
  if (!key) return fail(std::string(kCannotSealRecoveryKey));
  const auto db_key_sealed = encryption::wrap_key(recovery_key, *key);
  const auto recovery_key_sealed = encryption::wrap_key(*key, recovery_key);
  if (!db_key_sealed || !recovery_key_sealed) return fail(std::string(kCannotSealRecoveryKey));
  KEL_TRY_STATUS(write_setting(conn, Setting::db_key_under_recovery_key, *db_key_sealed));
  KEL_TRY_STATUS(write_setting(conn, Setting::recovery_key_under_db_key, *recovery_key_sealed));
  return {};
}

Status delete_recovery_wraps(db::Connection& conn) {
  KEL_TRY_STATUS(store::delete_setting(conn, Setting::db_key_under_recovery_key));
  KEL_TRY_STATUS(store::delete_setting(conn, Setting::recovery_key_under_db_key));
  return {};
}

using store::CodeRow;

// The recovery key a code opens; none for a code of an earlier kind (no sealed key) or a row
// that does not open.
std::optional<Secret> recovery_key_from_code(const CodeRow& row, std::string_view normalised_code) {
  if (!row.salt || !row.iterations || !row.wrapped) return std::nullopt;
  if (*row.iterations < encryption::kRecoveryCodeIterations || *row.iterations > kMaxCodeIterations) {
    return std::nullopt;
  }
  const auto salt = encryption::base64_decode(*row.salt);
  if (!salt) return std::nullopt;
  const Secret code_key =
      encryption::derive_code_key(normalised_code, *salt, static_cast<unsigned>(*row.iterations));
  return encryption::unwrap_key(code_key, *row.wrapped);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Unlocking, locking and the lock state

Result<records::UnlockResult> unlock_app(db::Database& database, std::string passphrase) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;

  if (const auto left = lockout_left(conn)) {
    const auto attempts =
        parse_unsigned<std::uint32_t>(read_setting(conn, Setting::failed_attempts)).value_or(kDefaultFailedAttempts);
    return records::UnlockResult{false, attempts, *left};
  }

  if (encryption::unlock_app(passphrase)) {
    logging::info(logging::kCommands, "App unlocked successfully");
    encryption::set_lock_state(false);
    encryption::reset_failed_attempts();
    KEL_TRY_STATUS(write_setting(conn, Setting::app_locked, "false"));
    delete_lockout(conn);
    // A keyring that does not answer never fails an unlock; the key stays held in memory.
    if (auto key = encryption::get_stored_db_key()) {
      store_db_key(conn, database, *key);
      // Codes issued at set-up, before there was a key to seal their recovery key under.
      if (auto pending = encryption::pending_recovery_key()) {
        const auto sealed = db::run_in_transaction(conn, [&] { return write_recovery_wraps(conn, *pending, *key); });
        if (sealed) {
          encryption::clear_pending_recovery_key();
        } else {
          logging::warn(logging::kCommands, "Could not seal the recovery key: {}", sealed.error());
        }
      }
    }
    audit_app(conn, "unlock_success", "App unlocked successfully");
    if (!is_true(read_setting(conn, Setting::pii_migration_done))) {
      logging::info(logging::kCommands, "Running PII auto-migration...");
      KEL_TRY_STATUS(encryption::migrate_plaintext_pii(conn));
      KEL_TRY_STATUS(write_setting(conn, Setting::pii_migration_done, "true"));
      logging::info(logging::kCommands, "PII auto-migration completed");
    }
    return records::UnlockResult{true, 0, std::nullopt};
  }

  return count_failed_attempt(conn);
}

Result<records::LockStatus> get_lock_state(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;

  auto record = read_setting(conn, Setting::passphrase_hash);
  const bool has_passphrase = record.has_value();

  std::optional<std::uint64_t> lockout_in_force;
  bool lockout_ended = false;
  if (auto lockout_until = parse_unsigned<std::uint64_t>(read_setting(conn, Setting::lockout_until))) {
    if (*lockout_until > now_seconds()) {
      lockout_in_force = *lockout_until;
    } else {
      delete_lockout(conn);
      lockout_ended = true;
      logging::info(logging::kCommands, "Lockout expired, reset failed attempts");
    }
  }

  const auto enabled_setting = read_setting(conn, Setting::app_lock_enabled);
  const bool enabled = !enabled_setting || *enabled_setting == "true";
  const auto held_count = encryption::snapshot_lock_state().failed_attempts;
  encryption::init_from_settings(std::move(record), enabled);
  reload_count(conn, held_count, lockout_ended);

  if (has_passphrase && !enabled) {
    if (auto key = load_db_key(conn, database)) encryption::set_stored_db_key(std::move(*key));
  }
  return records::LockStatus{has_passphrase, enabled, lockout_in_force};
}

Result<bool> init_lock_state(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;

  auto record = read_setting(conn, Setting::passphrase_hash);
  const auto app_locked = read_setting(conn, Setting::app_locked);
  const auto enabled_setting = read_setting(conn, Setting::app_lock_enabled);
  const bool disabled = enabled_setting && *enabled_setting != "true";
  const bool locked = disabled ? false : (!app_locked || *app_locked == "true");
  const bool has_record = record.has_value();
  const auto held_count = encryption::snapshot_lock_state().failed_attempts;
  encryption::init_from_settings(std::move(record), locked);
  reload_count(conn, held_count, false);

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
  KEL_TRY_STATUS(write_setting(conn, Setting::app_locked, "true"));
  // The failure count and a lockout stay: locking is no way to get the guesses back.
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
  KEL_TRY_STATUS(write_setting(conn, Setting::passphrase_hash, record));
  KEL_TRY_STATUS(write_setting(conn, Setting::app_locked, "true"));
  logging::info(logging::kCommands, "Passphrase set and app locked");
  return std::string("Passphrase set successfully");
}

// ---------------------------------------------------------------------------------------------
// Lock settings

Result<bool> get_app_lock_enabled(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  const auto value = read_setting(*held, Setting::app_lock_enabled);
  return !value || *value == "true";
}

Result<void> set_app_lock_enabled(db::Database& database, bool enabled) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // Turning the lock off loads the key without a passphrase: only someone already past the lock
  // screen may do that.
  if (!enabled && encryption::is_app_locked()) return fail(std::string(kAppLockNeedsUnlock));
  // Without the lock the next start reads the key from the keyring; a key that cannot be kept
  // there would leave every personal field as ciphertext after a restart.
  std::optional<Secret> restored;
  if (!enabled) {
    if (auto held_key = encryption::get_stored_db_key()) {
      if (!encryption::store_db_key(database.path(), *held_key)) return fail(std::string(kCannotKeepKey));
      forget_setting(conn, Setting::legacy_db_key);
    } else if (auto key = load_db_key(conn, database)) {
      restored = std::move(key);
    } else if (read_setting(conn, Setting::passphrase_hash)) {
      return fail(std::string(kCannotKeepKey));
    }
  }
  KEL_TRY_STATUS(write_setting(conn, Setting::app_lock_enabled, enabled ? "true" : "false"));
  if (restored) {
    encryption::set_stored_db_key(std::move(*restored));
    logging::info(logging::kCommands, "Restored encryption key when disabling app lock");
  }
  logging::info(logging::kCommands, "App lock enabled set to: {}", enabled);
  return {};
}

Result<std::uint32_t> get_inactivity_timeout(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  return parse_unsigned<std::uint32_t>(read_setting(*held, Setting::inactivity_timeout)).value_or(kDefaultInactivityMinutes);
}

Result<void> set_inactivity_timeout(db::Database& database, std::uint32_t minutes) {
  auto held = KEL_TRY(database.lock());
  KEL_TRY_STATUS(write_setting(*held, Setting::inactivity_timeout, std::to_string(minutes)));
  logging::info(logging::kCommands, "Inactivity timeout set to: {} minutes", minutes);
  return {};
}

// ---------------------------------------------------------------------------------------------
// Passphrase change, reset and recovery codes

Result<std::string> change_passphrase(db::Database& database, std::string current_passphrase,
                                      std::string new_passphrase) {
  KEL_TRY_STATUS(encryption::validate_passphrase_format(new_passphrase));

  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // The current passphrase is checked as an unlock checks it: refused during a lockout, and a
  // wrong one counts, or the change would allow unlimited guessing.
  if (const auto left = lockout_left(conn)) return fail(std::string(kTooManyAttempts) + minutes_and_seconds(*left));

  // The check leaves the lock state alone: memory changes only once the change has committed.
  const auto held_record = encryption::snapshot_lock_state().passphrase_hash;
  std::optional<std::string> old_salt;
  if (held_record) {
    const auto colon = held_record->find(':');
    if (colon != std::string::npos && held_record->find(':', colon + 1) == std::string::npos &&
        encryption::verify_passphrase(current_passphrase, held_record->substr(0, colon), held_record->substr(colon + 1))) {
      old_salt = held_record->substr(0, colon);
    }
  }
  if (!old_salt) {
    (void)count_failed_attempt(conn);
    return fail(std::string(kIncorrectCurrent));
  }
  const Secret old_key = encryption::derive_db_key(current_passphrase, *old_salt);
  const std::string new_record = encryption::make_passphrase_record(new_passphrase);
  const auto new_salt = encryption::get_salt_from_hash(new_record);
  if (!new_salt) return fail(std::string(kNoSalt));
  const Secret new_key = encryption::derive_db_key(new_passphrase, *new_salt);

  auto transaction = KEL_TRY(Transaction::begin(conn, "BEGIN IMMEDIATE"));
  KEL_TRY_STATUS(write_setting(conn, Setting::passphrase_hash, new_record));
  KEL_TRY_STATUS(encryption::reencrypt_personal_values(conn, old_key, new_key));
  // The codes keep working: their recovery key is sealed again with the new key.
  auto recovery_key = recovery_key_from_db_key(conn, old_key);
  if (!recovery_key) recovery_key = encryption::pending_recovery_key();
  if (recovery_key) KEL_TRY_STATUS(write_recovery_wraps(conn, *recovery_key, new_key));
  KEL_TRY_STATUS(commit_with_new_key(conn, transaction, database, new_key));

  // The user has just proved the passphrase, as an unlock does: the screens stay open and the
  // failure count starts again.
  delete_lockout(conn);
  encryption::reset_failed_attempts();
  encryption::adopt_new_passphrase(new_record, new_key);
  if (recovery_key) encryption::clear_pending_recovery_key();
  logging::info(logging::kCommands, "Passphrase changed successfully with data re-encryption");
  audit_app(conn, "passphrase_change", "Passphrase changed successfully");
  return std::string("Passphrase changed successfully");
}

Result<std::string> reset_passphrase_with_recovery(db::Database& database, std::string recovery_code,
                                                   std::string new_passphrase) {
  KEL_TRY_STATUS(encryption::validate_passphrase_format(new_passphrase));
  const std::string normalised = recovery::normalise_recovery_code(recovery_code);
  const std::string code_hash = encryption::hex_encode(encryption::sha256(normalised));

  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  auto transaction = KEL_TRY(Transaction::begin(conn, "BEGIN IMMEDIATE"));
  auto row = store::unused_recovery_code(conn, code_hash);
  const auto consumed = KEL_TRY(store::consume_recovery_code(conn, code_hash));
  if (consumed == 0) return fail(std::string(kInvalidCode));

  // The key comes from the code where it can (no secret service needed), else from memory or the
  // keyring, as for codes issued before they carried a sealed key.
  auto recovery_key = row ? recovery_key_from_code(*row, normalised) : std::nullopt;
  std::optional<Secret> old_key;
  if (recovery_key) old_key = db_key_from_recovery_key(conn, *recovery_key);
  if (!old_key) old_key = encryption::get_stored_db_key();
  if (!old_key) old_key = load_db_key(conn, database);
  if (!old_key && KEL_TRY(encryption::any_personal_value_encrypted(conn))) return fail(std::string(kKeyUnavailable));
  if (!recovery_key && old_key) recovery_key = recovery_key_from_db_key(conn, *old_key);
  if (!recovery_key) recovery_key = encryption::pending_recovery_key();

  const std::string new_record = encryption::make_passphrase_record(new_passphrase);
  KEL_TRY_STATUS(write_setting(conn, Setting::passphrase_hash, new_record));
  const auto new_salt = encryption::get_salt_from_hash(new_record);
  if (!new_salt) return fail(std::string(kNoSalt));
  const Secret new_key = encryption::derive_db_key(new_passphrase, *new_salt);
  (void)write_setting(conn, Setting::app_locked, "false");
  if (old_key) KEL_TRY_STATUS(encryption::reencrypt_personal_values(conn, *old_key, new_key));
  if (recovery_key) KEL_TRY_STATUS(write_recovery_wraps(conn, *recovery_key, new_key));
  // A reset proves the user as an unlock does: the count starts again, a lockout in force stays.
  forget_setting(conn, Setting::failed_attempts);
  KEL_TRY_STATUS(commit_with_new_key(conn, transaction, database, new_key));

  encryption::adopt_new_passphrase(new_record, new_key);
  encryption::reset_failed_attempts();
  if (recovery_key) encryption::clear_pending_recovery_key();
  logging::info(logging::kCommands, "Passphrase reset via recovery code");
  return std::string("Passphrase reset successfully");
}

Result<std::vector<std::string>> get_recovery_codes(db::Database& database) {
  auto batch = recovery::generate_recovery_codes();
  // The batch's recovery key, sealed once per code; the slow derivations run before the lock.
  const Secret recovery_key = encryption::generate_recovery_key();
  struct Sealed {
    std::string salt, wrapped;
  };
  std::vector<Sealed> sealed;
  sealed.reserve(batch.size());
  for (const auto& [code, hash] : batch) {
    const std::string salt = encryption::random_bytes(encryption::kRecoverySaltBytes);
    const Secret code_key = encryption::derive_code_key(recovery::normalise_recovery_code(code), salt,
                                                             encryption::kRecoveryCodeIterations);
    auto wrapped = encryption::wrap_key(code_key, recovery_key);
    if (!wrapped) return fail(std::string(kCannotSealRecoveryKey));
    sealed.push_back({encryption::base64_encode(salt), std::move(*wrapped)});
  }

  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // The batch shown right after set-up is issued while still locked; later ones need the user
  // past the lock screen, since a code resets the passphrase.
  if (encryption::is_app_locked() && setup_complete(conn, database)) return fail(std::string(kCodesNeedUnlock));

  // One transaction, so a failure keeps the codes the user already has.
  auto transaction = KEL_TRY(Transaction::begin(conn, "BEGIN IMMEDIATE"));
  KEL_TRY_STATUS(store::delete_recovery_codes(conn));
  for (std::size_t i = 0; i < batch.size(); ++i) {
    KEL_TRY_STATUS(store::insert_recovery_code(
        conn, store::RecoveryCodeRow{batch[i].second, sealed[i].salt, encryption::kRecoveryCodeIterations,
                                     sealed[i].wrapped}));
  }
  // Before the first unlock there is no key to seal the recovery key under: memory holds it
  // until the unlock derives one.
  const auto db_key = encryption::get_stored_db_key();
  if (db_key) {
    KEL_TRY_STATUS(write_recovery_wraps(conn, recovery_key, *db_key));
  } else {
    KEL_TRY_STATUS(delete_recovery_wraps(conn));
  }
  KEL_TRY_STATUS(transaction.commit());
  if (db_key) {
    encryption::clear_pending_recovery_key();
  } else {
    encryption::hold_pending_recovery_key(recovery_key);
  }
  std::vector<std::string> codes;
  codes.reserve(batch.size());
  for (auto& [code, hash] : batch) codes.push_back(std::move(code));
  return codes;
}

Result<bool> verify_recovery_code(db::Database& database, std::string code) {
  const std::string code_hash = recovery::hash_recovery_code(code);
  auto held = KEL_TRY(database.lock());
  return KEL_TRY(store::count_unused_recovery_codes(*held, code_hash)) > 0;
}

// ---------------------------------------------------------------------------------------------
// The audit log

Result<std::vector<records::AuditLogEntry>> get_audit_logs(db::Database& database, std::optional<std::string> trust_id,
                                                           std::optional<std::uint32_t> limit) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const std::int64_t rows_wanted = limit.value_or(kDefaultAuditLimit);

  return AuditLog::entries(conn, trust_id, rows_wanted);
}

}  // namespace keldravine::commands
