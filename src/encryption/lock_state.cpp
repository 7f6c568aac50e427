/*
 * Holds one process-wide lock record behind a single mutex and moves it between locked and
 * unlocked. The locked flag and the database key are separate: locking leaves the key in place,
 * and clearing the flag by force supplies none. A passphrase record must be loaded before a
 * passphrase can unlock anything. Failed attempts and the lockout end are only stored here; the
 * unlock check consults neither, so its caller does. The mutex is not recursive, so a function
 * holding it must not call another that takes it.
 */
#include "encryption/lock_state.hpp"

#include <mutex>

#include "encryption/encryption.hpp"
#include "base/clock.hpp"

namespace keldravine::encryption {

namespace {

struct AppLock {
  std::mutex mutex;
  AppLockState state;
  std::optional<Secret> pending_recovery_key;
  std::uint64_t engagements = 0;
};

// Every change of the locked flag goes through here (with the mutex held), so that no way into
// the locked state -- the lock command, a lockout, a new passphrase, a reload -- escapes the count.
void set_locked(AppLock& lock, bool locked) {
  // Counts only the step from clear to set: locking twice in a row adds one. The state starts out
  // locked, so loading a locked state at startup adds nothing.
  if (locked && !lock.state.is_locked) ++lock.engagements;
  lock.state.is_locked = locked;
}

// Created on first use, lives to the end of the process.
AppLock& APP_LOCK() {
  static AppLock instance;
  return instance;
}

// A clock set before the epoch gives an end of 0, a lockout already over.
std::uint64_t lockout_end_from_now() {
  const auto seconds = clock::unix_seconds();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds) + kLockoutSeconds;
}

constexpr std::string_view kTooManyAttempts = "Too many failed attempts. Try again in ";

}  // namespace

std::uint64_t now_seconds() {
  const auto seconds = clock::unix_seconds();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::optional<std::uint64_t> lockout_seconds_left(std::uint64_t until, std::uint64_t now) {
  // The comparison comes first because the unsigned subtraction would wrap for an end already
  // past. With an end of 1300, a clock of 1241 leaves 59, and 1300 itself leaves none.
  if (until > now) return until - now;
  return std::nullopt;
}

std::string minutes_and_seconds(std::uint64_t seconds) {
  const std::uint64_t rest = seconds % 60;
  // Minutes are not folded into hours: 65 gives 1:05 and 3600 gives 60:00.
  return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::string too_many_attempts_text(std::uint64_t seconds_left) {
  return std::string(kTooManyAttempts) + minutes_and_seconds(seconds_left);
}

// Success leaves the failure count and lockout end as they are; reset_failed_attempts clears them.
bool unlock_app(std::string_view passphrase) {
  auto& lock = APP_LOCK();
  std::string salt;
  std::string hash;
  {
    std::lock_guard guard(lock.mutex);
    if (!lock.state.passphrase_hash) return false;
    const std::string& record = *lock.state.passphrase_hash;
    const auto colon = record.find(':');
    // Exactly one colon must part salt from hash; a record with none or two is refused as a wrong
    // passphrase is.
    if (colon == std::string::npos || record.find(':', colon + 1) != std::string::npos) return false;
    // Copied out, since the record may be replaced once the mutex is released.
    salt = record.substr(0, colon);
    hash = record.substr(colon + 1);
  }
  // The 100,000-iteration check runs without the mutex.
  if (!verify_passphrase(passphrase, salt, hash)) return false;
  std::lock_guard guard(lock.mutex);
  set_locked(lock, false);
  lock.state.db_key = derive_db_key(passphrase, salt);
  return true;
}

void lock_app() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  set_locked(lock, true);
}

void force_unlock() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  set_locked(lock, false);
}

bool is_unlocked() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  return lock.state.db_key.has_value();
}

bool is_app_locked() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  return lock.state.is_locked;
}

bool is_passphrase_set() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  return lock.state.passphrase_hash.has_value();
}

void set_lock_state(bool locked) {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  set_locked(lock, locked);
}

// Zeroes the counters, so stored values have to be restored after this call, not before. A held
// database key stays.
void init_from_settings(std::optional<std::string> passphrase_record, bool locked) {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  lock.state.passphrase_hash = std::move(passphrase_record);
  set_locked(lock, locked);
  lock.state.failed_attempts = 0;
  lock.state.lockout_until.reset();
}

std::optional<Secret> get_stored_db_key() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  return lock.state.db_key;
}

void set_stored_db_key(Secret key) {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  lock.state.db_key = std::move(key);
}

std::pair<std::uint32_t, std::optional<std::uint64_t>> record_failed_attempt() {
  auto& lock = APP_LOCK();
  const std::uint64_t end = lockout_end_from_now();
  std::lock_guard guard(lock.mutex);
  auto& state = lock.state;
  state.failed_attempts += 1;  // unsigned: wraps at 2^32
  // Failures one and two answer no end, even if a restored lockout is held. The third locks, and
  // every later one moves the end to 300 seconds from its own time.
  if (state.failed_attempts >= kLockoutThreshold) {
    state.lockout_until = end;
    set_locked(lock, true);
    return {state.failed_attempts, state.lockout_until};
  }
  return {state.failed_attempts, std::nullopt};
}

void reset_failed_attempts() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  lock.state.failed_attempts = 0;
  lock.state.lockout_until.reset();
}

// Raising the count to the threshold starts no lockout and sets no flag by itself; the next
// recorded failure does.
void restore_failed_attempts(std::uint32_t count) {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  if (count > lock.state.failed_attempts) lock.state.failed_attempts = count;
}

void restore_lockout_until(std::uint64_t until) {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  if (!lock.state.lockout_until || until > *lock.state.lockout_until) lock.state.lockout_until = until;
}

void hold_pending_recovery_key(Secret key) {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  lock.pending_recovery_key = std::move(key);
}

// Hands out a copy and keeps the original until clear_pending_recovery_key is called.
std::optional<Secret> pending_recovery_key() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  return lock.pending_recovery_key;
}

void clear_pending_recovery_key() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  lock.pending_recovery_key.reset();
}

void hold_new_passphrase_record(std::string record) {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  set_locked(lock, true);
  lock.state.passphrase_hash = std::move(record);
}

// Record and key change under one hold of the mutex, so no reader sees the new record beside the
// old key.
void adopt_new_passphrase(std::string record, Secret key) {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  lock.state.passphrase_hash = std::move(record);
  lock.state.db_key = std::move(key);
  set_locked(lock, false);
}

// One hold of the mutex makes the fields agree with each other, which separate getter calls cannot
// promise. The copy includes the database key, but not the pending recovery key or the engagement
// count.
AppLockState snapshot_lock_state() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  return lock.state;
}

std::uint64_t lock_engagements() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  return lock.engagements;
}

void reset_lock_state_for_tests() {
  auto& lock = APP_LOCK();
  std::lock_guard guard(lock.mutex);
  lock.state = AppLockState{};
  lock.pending_recovery_key.reset();
}

}  // namespace keldravine::encryption
