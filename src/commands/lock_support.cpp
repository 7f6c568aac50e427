#include "commands/lock_support.hpp"

#include <algorithm>

#include "base/logging.hpp"
#include "encryption/crypto.hpp"
#include "encryption/codec.hpp"
#include "encryption/encryption.hpp"
#include "encryption/key_wrap.hpp"
#include "encryption/keyring.hpp"
#include "encryption/lock_state.hpp"
#include "recovery/recovery_codes.hpp"
#include "commands/key_wrap_support.hpp"

namespace keldravine::commands {

namespace {

constexpr std::string_view kAlreadySet = "A passphrase is already set";
constexpr std::string_view kIncorrectCurrent = "Current passphrase is incorrect";
constexpr std::string_view kInvalidCode = "Invalid or already used recovery code";
constexpr std::string_view kNoSalt = "Failed to extract salt from new hash";
constexpr std::string_view kOldKeyStays = "The old encryption key could not be removed from the keyring";
constexpr std::string_view kKeyUnavailable =
    "The encryption key is not available, so a reset would make encrypted data unreadable";
constexpr std::string_view kCannotKeepKey = "The app lock cannot be turned off without a secret service to keep the key";
constexpr std::string_view kCannotSealRecoveryKey = "The recovery key could not be sealed";
constexpr std::string_view kAppLockNeedsUnlock = "App must be unlocked to change the app lock";
constexpr std::string_view kCodesNeedUnlock = "Recovery codes can only be renewed while unlocked";
constexpr std::string_view kExportNeedsUnlock = "App must be unlocked to export";

constexpr std::uint32_t kDefaultFailedAttempts = 3;

// The recovery key a code opens; none for a code of an earlier kind (no sealed key) or a row
// that does not open.
std::optional<Secret> recovery_key_from_code(const store::CodeRow& row, std::string_view normalised_code) {
  if (!row.salt || !row.iterations || !row.wrapped) return std::nullopt;
  return encryption::open_recovery_key_with_code(normalised_code, *row.salt, *row.iterations, *row.wrapped);
}

}  // namespace

Status check_unlocked_for_export() {
  if (encryption::is_app_locked()) return fail(std::string(kExportNeedsUnlock));
  return {};
}

Result<RecoveryBatch> seal_recovery_batch() {
  auto drawn = recovery::generate_recovery_codes();
  RecoveryBatch batch{{}, encryption::generate_recovery_key()};
  batch.codes.reserve(drawn.size());
  for (auto& [code, hash] : drawn) {
    const std::string salt = encryption::random_bytes(encryption::kRecoverySaltBytes);
    const Secret code_key = encryption::derive_code_key(Secret(recovery::normalise_recovery_code(code)), salt,
                                                        encryption::kRecoveryCodeIterations);
    auto wrapped = encryption::wrap_key(code_key, batch.recovery_key);
    if (!wrapped) return fail(std::string(kCannotSealRecoveryKey));
    batch.codes.push_back({std::move(code), std::move(hash), encryption::base64_encode(salt), std::move(*wrapped)});
  }
  return batch;
}

// ---- the stored database key ----

// The keyring's item, else a row left by an older file, which moves to the keyring (the row goes
// only once the keyring holds the key, or a reset could not use it).
std::optional<Secret> LockEngine::load_db_key() {
  if (auto key = encryption::load_stored_db_key(database_path_)) return Secret(std::move(*key));
  auto legacy = rows_.legacy_db_key();
  if (!legacy) return std::nullopt;
  Secret key(std::move(*legacy));
  if (encryption::store_db_key(database_path_, key)) rows_.forget_legacy_db_key();
  return key;
}

// Keeps the key in the keyring; the settings never hold it.
void LockEngine::store_db_key(std::string_view key) {
  if (encryption::store_db_key(database_path_, key)) rows_.forget_legacy_db_key();
}

// Set-up is over once a first unlock has happened: from then on values may be encrypted under
// the key of the stored passphrase, and a new record would make them unreadable.
bool LockEngine::setup_complete() {
  if (rows_.pii_migration_done()) return true;
  if (encryption::is_unlocked()) return true;
  if (!rows_.passphrase_record()) {
    // The keyring outlives the file: an item for this path while the file holds no record was
    // left by an earlier file there (removed to start over). Its key opens nothing here, and
    // kept it would block set-up for good and later pass for the new passphrase's key.
    // A file that already holds encrypted values is no fresh start: its key is kept.
    if (encryption::load_stored_db_key(database_path_)) {
      auto encrypted = rows_.any_personal_value_encrypted();
      if (!encrypted || *encrypted) return true;
      encryption::clear_stored_db_key(database_path_);
    }
    return rows_.legacy_db_key().has_value();
  }
  return load_db_key().has_value();
}

// The end of a passphrase change or reset: the stored key item goes before the commit and the
// new one is written after it, so no failure leaves an old key passing for the current one. An
// item that cannot be removed stops the change (rolled back), since the new key's write may fail
// just as well and leave the old one in place.
Status LockEngine::commit_with_new_key(store::LockChange& change, const Secret& new_key) {
  KEL_TRY_STATUS(rows_.delete_legacy_db_key());
  const auto previous = encryption::load_stored_db_key(database_path_);
  if (!encryption::clear_stored_db_key(database_path_) && previous) return fail(std::string(kOldKeyStays));
  if (auto committed = change.commit(); !committed) {
    if (previous) encryption::store_db_key(database_path_, *previous);
    return committed;
  }
  encryption::store_db_key(database_path_, new_key);
  return {};
}

// ---- failures and lockouts ----

// The end of the last lockout: the later of the stored one and the one held in memory, which
// stands alone when its row could not be written (a busy or full disk), so that a failing write
// never lifts a lockout.
std::optional<std::uint64_t> LockEngine::lockout_end() {
  const auto stored = rows_.lockout_until();
  const auto held = encryption::snapshot_lock_state().lockout_until;
  if (stored && held) return std::max(*stored, *held);
  return stored ? stored : held;
}

// The seconds left of a lockout in force, else none. An ended lockout is removed here, with the
// count it ended, so the next attempts count from 1 again.
std::optional<std::uint64_t> LockEngine::lockout_left() {
  const auto lockout_until = lockout_end();
  if (!lockout_until) return std::nullopt;
  if (auto left = encryption::lockout_seconds_left(*lockout_until, encryption::now_seconds())) return left;
  rows_.forget_lockout();
  encryption::reset_failed_attempts();
  logging::info(logging::kCommands, "Lockout expired, reset for new attempts");
  return std::nullopt;
}

// The stored count is the one that counts: a reload of the lock state or a restart never gives
// the guesses back.
void LockEngine::restore_stored_count() {
  if (auto stored = rows_.failed_attempts()) encryption::restore_failed_attempts(*stored);
}

// A refused passphrase, whichever command checked it.
records::UnlockResult LockEngine::count_failed_attempt() {
  logging::warn(logging::kCommands, "Failed unlock attempt");
  restore_stored_count();
  const auto [attempts, lockout_end] = encryption::record_failed_attempt();
  // The count in memory holds for this run either way; a row not written loses it only at a restart.
  logging::drop(logging::kCommands, "storing the failed-attempt count", rows_.write_failed_attempts(attempts));
  rows_.audit_app("unlock_failed", "Failed unlock attempt " + std::to_string(attempts));
  if (lockout_end) {
    logging::drop(logging::kCommands, "storing the lockout end", rows_.write_lockout_until(*lockout_end));
    return records::UnlockResult{false, attempts,
                                 encryption::lockout_seconds_left(*lockout_end, encryption::now_seconds()).value_or(0)};
  }
  return records::UnlockResult{false, attempts, std::nullopt};
}

// Loads the held count and lockout end back after init_from_settings has cleared them, so that
// a reload of the lock state keeps what memory held when their rows could not be written.
void LockEngine::reload_failures(std::uint32_t held_count, std::optional<std::uint64_t> lockout_until,
                                 bool lockout_ended) {
  if (lockout_ended) return;
  encryption::restore_failed_attempts(held_count);
  restore_stored_count();
  if (lockout_until) encryption::restore_lockout_until(*lockout_until);
}

// ---- the recovery key of the codes ----

// The recovery key, opened with the database key; none when the batch has none or it does not open.
std::optional<Secret> LockEngine::recovery_key_from_db_key(std::string_view db_key_hex) {
  const auto wrapped = rows_.recovery_key_under_db_key();
  if (!wrapped) return std::nullopt;
  return encryption::open_recovery_key(db_key_hex, *wrapped);
}

// The database key, opened with the recovery key.
std::optional<Secret> LockEngine::db_key_from_recovery_key(std::string_view recovery_key) {
  const auto wrapped = rows_.db_key_under_recovery_key();
  if (!wrapped) return std::nullopt;
  return encryption::open_db_key(recovery_key, *wrapped);
}

// The caller's transaction keeps the two rows together.
Status LockEngine::write_recovery_wraps(std::string_view recovery_key, std::string_view db_key_hex) {
  const auto wraps = encryption::seal_recovery_wraps(recovery_key, db_key_hex);
  if (!wraps) return fail(std::string(kCannotSealRecoveryKey));
  return rows_.write_recovery_wraps(*wraps);
}

// ---- unlocking and the lock state ----

Result<records::UnlockResult> LockEngine::unlock(const Secret& passphrase) {
  if (const auto left = lockout_left()) {
    // The count of a row that could not be written is the one memory holds.
    const auto counted = std::max(rows_.failed_attempts().value_or(kDefaultFailedAttempts),
                                  encryption::snapshot_lock_state().failed_attempts);
    return records::UnlockResult{false, counted, *left};
  }
  if (!encryption::unlock_app(passphrase)) return count_failed_attempt();

  logging::info(logging::kCommands, "App unlocked successfully");
  encryption::set_lock_state(false);
  encryption::reset_failed_attempts();
  KEL_TRY_STATUS(rows_.write_app_locked(false));
  rows_.forget_lockout();
  // A keyring that does not answer never fails an unlock; the key stays held in memory.
  if (auto key = encryption::get_stored_db_key()) {
    store_db_key(*key);
    // Codes issued at set-up, before there was a key to seal their recovery key under.
    if (auto pending = encryption::pending_recovery_key()) {
      const auto sealed = rows_.in_transaction([&] { return write_recovery_wraps(*pending, *key); });
      if (sealed) {
        encryption::clear_pending_recovery_key();
      } else {
        logging::warn(logging::kCommands, "Could not seal the recovery key: {}", sealed.error());
      }
    }
  }
  return records::UnlockResult{true, 0, std::nullopt};
}

Status LockEngine::finish_unlock() {
  if (rows_.pii_migration_done()) return {};
  logging::info(logging::kCommands, "Running PII auto-migration...");
  KEL_TRY_STATUS(rows_.migrate_plaintext_personal_values());
  KEL_TRY_STATUS(rows_.mark_pii_migration_done());
  logging::info(logging::kCommands, "PII auto-migration completed");
  return {};
}

records::LockStatus LockEngine::lock_state() {
  auto record = rows_.passphrase_record();
  const bool has_passphrase = record.has_value();

  std::optional<std::uint64_t> lockout_in_force;
  bool lockout_ended = false;
  if (auto lockout_until = lockout_end()) {
    if (*lockout_until > encryption::now_seconds()) {
      lockout_in_force = *lockout_until;
    } else {
      rows_.forget_lockout();
      lockout_ended = true;
      logging::info(logging::kCommands, "Lockout expired, reset failed attempts");
    }
  }

  const bool enabled = rows_.app_lock_enabled();
  const auto held_count = encryption::snapshot_lock_state().failed_attempts;
  encryption::init_from_settings(std::move(record), enabled);
  reload_failures(held_count, lockout_in_force, lockout_ended);

  if (has_passphrase && !enabled) {
    if (auto key = load_db_key()) encryption::set_stored_db_key(std::move(*key));
  }
  return records::LockStatus{has_passphrase, enabled, lockout_in_force};
}

bool LockEngine::init_lock_state() {
  auto record = rows_.passphrase_record();
  const auto app_locked = rows_.app_locked();
  const bool disabled = !rows_.app_lock_enabled();
  const bool locked = disabled ? false : (!app_locked || *app_locked == "true");
  const bool has_record = record.has_value();
  const auto held_count = encryption::snapshot_lock_state().failed_attempts;
  const auto lockout_until = lockout_end();
  encryption::init_from_settings(std::move(record), locked);
  reload_failures(held_count, lockout_until, false);

  if (disabled && has_record) {
    if (auto key = load_db_key()) {
      encryption::set_stored_db_key(std::move(*key));
      logging::info(logging::kCommands, "Restored encryption key from settings (app lock disabled)");
    }
  }
  logging::info(logging::kCommands, "Lock state initialized: locked={}", locked);
  return locked;
}

Result<std::string> LockEngine::set_passphrase(const Secret& passphrase) {
  // Checked before memory changes: replacing the record after the first unlock would strand
  // every encrypted value (changing goes through change_passphrase or the reset).
  if (setup_complete()) return fail(std::string(kAlreadySet));

  const std::string record = encryption::set_app_passphrase(passphrase);
  KEL_TRY_STATUS(rows_.write_passphrase_record(record));
  KEL_TRY_STATUS(rows_.write_app_locked(true));
  logging::info(logging::kCommands, "Passphrase set and app locked");
  return std::string("Passphrase set successfully");
}

Status LockEngine::set_app_lock_enabled(bool enabled) {
  // Turning the lock off loads the key without a passphrase: only someone already past the lock
  // screen may do that.
  if (!enabled && encryption::is_app_locked()) return fail(std::string(kAppLockNeedsUnlock));
  // Without the lock the next start reads the key from the keyring; a key that cannot be kept
  // there would leave every personal field as ciphertext after a restart.
  std::optional<Secret> restored;
  if (!enabled) {
    if (auto held_key = encryption::get_stored_db_key()) {
      if (!encryption::store_db_key(database_path_, *held_key)) return fail(std::string(kCannotKeepKey));
      rows_.forget_legacy_db_key();
    } else if (auto key = load_db_key()) {
      restored = std::move(key);
    } else if (rows_.passphrase_record()) {
      return fail(std::string(kCannotKeepKey));
    }
  }
  KEL_TRY_STATUS(rows_.write_app_lock_enabled(enabled));
  if (restored) {
    encryption::set_stored_db_key(std::move(*restored));
    logging::info(logging::kCommands, "Restored encryption key when disabling app lock");
  }
  logging::info(logging::kCommands, "App lock enabled set to: {}", enabled);
  return {};
}

// ---- passphrase change, reset and recovery codes ----

Result<std::string> LockEngine::change_passphrase(const Secret& current_passphrase, const Secret& new_passphrase) {
  // The current passphrase is checked as an unlock checks it: refused during a lockout, and a
  // wrong one counts, or the change would allow unlimited guessing.
  if (const auto left = lockout_left()) return fail(encryption::too_many_attempts_text(*left));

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
    // The refusal that starts a lockout says so: the page locks on that text, and a plain
    // "incorrect" would leave it open over a locked back end until some later call failed.
    const auto counted = count_failed_attempt();
    if (counted.lockout_seconds) return fail(encryption::too_many_attempts_text(*counted.lockout_seconds));
    return fail(std::string(kIncorrectCurrent));
  }
  const Secret old_key = encryption::derive_db_key(current_passphrase, *old_salt);
  const std::string new_record = encryption::make_passphrase_record(new_passphrase);
  const auto new_salt = encryption::get_salt_from_hash(new_record);
  if (!new_salt) return fail(std::string(kNoSalt));
  const Secret new_key = encryption::derive_db_key(new_passphrase, *new_salt);
  const auto new_wrap = KEL_TRY(seal_key_under_passphrase(new_passphrase, new_key));

  auto change = KEL_TRY(rows_.begin_change());
  KEL_TRY_STATUS(rows_.write_passphrase_record(new_record));
  KEL_TRY_STATUS(rows_.write_passphrase_wrap(new_wrap));
  KEL_TRY_STATUS(rows_.reencrypt_personal_values(old_key, new_key));
  // The codes keep working: their recovery key is sealed again with the new key.
  auto recovery_key = recovery_key_from_db_key(old_key);
  if (!recovery_key) recovery_key = encryption::pending_recovery_key();
  if (recovery_key) KEL_TRY_STATUS(write_recovery_wraps(*recovery_key, new_key));
  KEL_TRY_STATUS(commit_with_new_key(change, new_key));

  // The user has just proved the passphrase, as an unlock does: the screens stay open and the
  // failure count starts again.
  rows_.forget_lockout();
  encryption::reset_failed_attempts();
  encryption::adopt_new_passphrase(new_record, new_key);
  if (recovery_key) encryption::clear_pending_recovery_key();
  logging::info(logging::kCommands, "Passphrase changed successfully with data re-encryption");
  return std::string("Passphrase changed successfully");
}

Result<std::string> LockEngine::reset_with_recovery_code(const Secret& recovery_code, const Secret& new_passphrase) {
  const Secret normalised(recovery::normalise_recovery_code(recovery_code));
  const std::string code_hash = encryption::hex_encode(encryption::sha256(normalised));

  auto change = KEL_TRY(rows_.begin_change());
  auto row = rows_.unused_recovery_code(code_hash);
  const auto consumed = KEL_TRY(rows_.consume_recovery_code(code_hash));
  if (consumed == 0) return fail(std::string(kInvalidCode));

  // The key comes from the code where it can (no secret service needed), else from memory or the
  // keyring, as for codes issued before they carried a sealed key.
  auto recovery_key = row ? recovery_key_from_code(*row, normalised) : std::nullopt;
  std::optional<Secret> old_key;
  if (recovery_key) old_key = db_key_from_recovery_key(*recovery_key);
  if (!old_key) old_key = encryption::get_stored_db_key();
  if (!old_key) old_key = load_db_key();
  if (!old_key && KEL_TRY(rows_.any_personal_value_encrypted())) return fail(std::string(kKeyUnavailable));
  if (!recovery_key && old_key) recovery_key = recovery_key_from_db_key(*old_key);
  if (!recovery_key) recovery_key = encryption::pending_recovery_key();

  const std::string new_record = encryption::make_passphrase_record(new_passphrase);
  KEL_TRY_STATUS(rows_.write_passphrase_record(new_record));
  const auto new_salt = encryption::get_salt_from_hash(new_record);
  if (!new_salt) return fail(std::string(kNoSalt));
  const Secret new_key = encryption::derive_db_key(new_passphrase, *new_salt);
  const auto new_wrap = KEL_TRY(seal_key_under_passphrase(new_passphrase, new_key));
  KEL_TRY_STATUS(rows_.write_passphrase_wrap(new_wrap));
  logging::drop(logging::kCommands, "storing the unlocked flag", rows_.write_app_locked(false));
  if (old_key) KEL_TRY_STATUS(rows_.reencrypt_personal_values(*old_key, new_key));
  if (recovery_key) KEL_TRY_STATUS(write_recovery_wraps(*recovery_key, new_key));
  // A reset proves the user as an unlock does: the count starts again, a lockout in force stays.
  rows_.forget_failed_attempts();
  KEL_TRY_STATUS(commit_with_new_key(change, new_key));

  encryption::adopt_new_passphrase(new_record, new_key);
  encryption::reset_failed_attempts();
  if (recovery_key) encryption::clear_pending_recovery_key();
  logging::info(logging::kCommands, "Passphrase reset via recovery code");
  return std::string("Passphrase reset successfully");
}

Result<std::vector<std::string>> LockEngine::renew_recovery_codes(RecoveryBatch batch) {
  // The batch shown right after set-up is issued while still locked; later ones need the user
  // past the lock screen, since a code resets the passphrase.
  if (encryption::is_app_locked() && setup_complete()) return fail(std::string(kCodesNeedUnlock));

  // One transaction, so a failure keeps the codes the user already has.
  auto change = KEL_TRY(rows_.begin_change());
  KEL_TRY_STATUS(rows_.delete_recovery_codes());
  for (const auto& code : batch.codes) {
    KEL_TRY_STATUS(rows_.insert_recovery_code(store::RecoveryCodeRow{
        code.hash, code.key_salt, encryption::kRecoveryCodeIterations, code.wrapped_recovery_key}));
  }
  // Before the first unlock there is no key to seal the recovery key under: memory holds it
  // until the unlock derives one.
  const auto db_key = encryption::get_stored_db_key();
  if (db_key) {
    KEL_TRY_STATUS(write_recovery_wraps(batch.recovery_key, *db_key));
  } else {
    KEL_TRY_STATUS(rows_.delete_recovery_wraps());
  }
  KEL_TRY_STATUS(change.commit());
  if (db_key) {
    encryption::clear_pending_recovery_key();
  } else {
    encryption::hold_pending_recovery_key(std::move(batch.recovery_key));
  }
  std::vector<std::string> codes;
  codes.reserve(batch.codes.size());
  for (auto& code : batch.codes) codes.push_back(std::move(code.code));
  return codes;
}

}  // namespace keldravine::commands
