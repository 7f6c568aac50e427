/*
 * Turns the lock's stored text rows into typed values and back, and passes recovery-code and
 * personal-value work on to the store functions over the same connection. Settings go through
 * read_setting, so a failed read looks the same as a missing row and each getter picks what that
 * means. Writers return a Status, while the forget_ methods log a failed delete and let the caller
 * go on. Methods that touch several rows open no transaction themselves; the caller wraps them
 * with begin_change or in_transaction.
 */
#include "store/lock_store.hpp"

#include <charconv>

#include "base/json.hpp"
#include "base/logging.hpp"
#include "store/audit_log.hpp"
#include "store/personal_values.hpp"
#include "store/settings.hpp"

namespace keldravine::store {

namespace {

// Plain decimal digits with an optional leading "+", within the type's range.
template <class T>
std::optional<T> parse_unsigned(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view digits(*text);
  // One plus at most is dropped: "+15" reads as 15, while "++5" leaves "+5" and fails the digit
  // check below.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  // Catches both an empty text and a lone "+".
  if (digits.empty()) return std::nullopt;
  // from_chars alone would stop at the first odd character and still give a number; this check
  // turns "12 " or "1.5" into no value instead of 12 or 1.
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  T value{};
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // All characters are digits by now, so what fails here is the range: "4294967296" gives none as
  // a 32-bit number and a value as a 64-bit one.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The readers compare with exactly "true", so both spellings must stay as they are. The views
// point at literals and never dangle.
std::string_view flag(bool value) { return value ? "true" : "false"; }

}  // namespace

std::optional<std::string> LockStore::passphrase_record() { return read_setting(conn_, Setting::passphrase_hash); }
Status LockStore::write_passphrase_record(std::string_view record) {
  return write_setting(conn_, Setting::passphrase_hash, record);
}

std::optional<std::string> LockStore::app_locked() { return read_setting(conn_, Setting::app_locked); }
Status LockStore::write_app_locked(bool locked) { return write_setting(conn_, Setting::app_locked, flag(locked)); }

// A missing row, and so also a failed read, leaves the lock on. Any other stored text, even "TRUE"
// or "1", turns it off.
bool LockStore::app_lock_enabled() {
  const auto value = read_setting(conn_, Setting::app_lock_enabled);
  return !value || *value == "true";
}
Status LockStore::write_app_lock_enabled(bool enabled) {
  return write_setting(conn_, Setting::app_lock_enabled, flag(enabled));
}

std::optional<std::uint32_t> LockStore::inactivity_timeout() {
  return parse_unsigned<std::uint32_t>(read_setting(conn_, Setting::inactivity_timeout));
}
Status LockStore::write_inactivity_timeout(std::uint32_t minutes) {
  return write_setting(conn_, Setting::inactivity_timeout, std::to_string(minutes));
}

// The default is the reverse of app_lock_enabled: without a readable "true" the migration counts
// as not done and may run again, which it allows because it passes over values that look
// encrypted.
bool LockStore::pii_migration_done() {
  const auto value = read_setting(conn_, Setting::pii_migration_done);
  return value && *value == "true";
}
Status LockStore::mark_pii_migration_done() { return write_setting(conn_, Setting::pii_migration_done, "true"); }

// None covers a missing row, a failed read and text that is no 32-bit number; the caller cannot
// tell them apart.
std::optional<std::uint32_t> LockStore::failed_attempts() {
  return parse_unsigned<std::uint32_t>(read_setting(conn_, Setting::failed_attempts));
}
Status LockStore::write_failed_attempts(std::uint32_t attempts) {
  return write_setting(conn_, Setting::failed_attempts, std::to_string(attempts));
}
std::optional<std::uint64_t> LockStore::lockout_until() {
  return parse_unsigned<std::uint64_t>(read_setting(conn_, Setting::lockout_until));
}
Status LockStore::write_lockout_until(std::uint64_t end) {
  return write_setting(conn_, Setting::lockout_until, std::to_string(end));
}
void LockStore::forget_failed_attempts() {
  logging::drop(logging::kDb, "removing the failed-attempt count", delete_setting(conn_, Setting::failed_attempts));
}
void LockStore::forget_lockout() {
  // The count's failure is logged inside this call, so the lockout end is still removed when the
  // count could not be.
  forget_failed_attempts();
  logging::drop(logging::kDb, "removing the lockout end", delete_setting(conn_, Setting::lockout_until));
}

std::optional<std::string> LockStore::legacy_db_key() { return read_setting(conn_, Setting::legacy_db_key); }
Status LockStore::delete_legacy_db_key() { return delete_setting(conn_, Setting::legacy_db_key); }
// For callers that must carry on whatever happens; delete_legacy_db_key gives the Status to those
// that need it.
void LockStore::forget_legacy_db_key() {
  logging::drop(logging::kDb, "removing the key an older file kept", delete_legacy_db_key());
}

std::optional<std::string> LockStore::db_key_under_recovery_key() {
  return read_setting(conn_, Setting::db_key_under_recovery_key);
}
std::optional<std::string> LockStore::recovery_key_under_db_key() {
  return read_setting(conn_, Setting::recovery_key_under_db_key);
}
// The caller's transaction keeps the two rows together.
Status LockStore::write_recovery_wraps(const encryption::RecoveryWraps& wraps) {
  // An error here returns before the second write. Without a transaction, a failure between the
  // two would leave a new row beside an old one, each sealed for a different pair of keys.
  KEL_TRY_STATUS(write_setting(conn_, Setting::db_key_under_recovery_key, wraps.db_key_under_recovery_key));
  KEL_TRY_STATUS(write_setting(conn_, Setting::recovery_key_under_db_key, wraps.recovery_key_under_db_key));
  return {};
}
Status LockStore::delete_recovery_wraps() {
  KEL_TRY_STATUS(delete_setting(conn_, Setting::db_key_under_recovery_key));
  KEL_TRY_STATUS(delete_setting(conn_, Setting::recovery_key_under_db_key));
  return {};
}

// A missing row, text that is not JSON and JSON of another form all come out as none.
std::optional<encryption::PassphraseWrap> LockStore::passphrase_wrap() {
  const auto text = read_setting(conn_, Setting::db_key_under_passphrase);
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value) return std::nullopt;
  return encryption::passphrase_wrap_from(*value);
}
Status LockStore::write_passphrase_wrap(const encryption::PassphraseWrap& wrap) {
  return write_setting(conn_, Setting::db_key_under_passphrase, json::dump(encryption::passphrase_wrap_value(wrap)));
}

// The store:: prefix is needed here and below: inside the class the plain name finds the member,
// which hides the free function.
Result<CodeRow> LockStore::unused_recovery_code(std::string_view hash) {
  return store::unused_recovery_code(conn_, hash);
}
Result<std::int64_t> LockStore::consume_recovery_code(std::string_view hash) {
  return store::consume_recovery_code(conn_, hash);
}
Result<std::int64_t> LockStore::count_unused_recovery_codes(std::string_view hash) {
  return store::count_unused_recovery_codes(conn_, hash);
}
Status LockStore::delete_recovery_codes() { return store::delete_recovery_codes(conn_); }
Status LockStore::insert_recovery_code(const RecoveryCodeRow& row) { return store::insert_recovery_code(conn_, row); }

Result<bool> LockStore::any_personal_value_encrypted() { return store::any_personal_value_encrypted(conn_); }
// The walk rolls nothing back when a statement fails, so run it in the same transaction as the
// rows that record the new key; otherwise some values stay under the old key.
Status LockStore::reencrypt_personal_values(std::string_view old_key, std::string_view new_key) {
  return store::reencrypt_personal_values(conn_, old_key, new_key);
}
// Does not set the done flag; the caller does that with mark_pii_migration_done.
Status LockStore::migrate_plaintext_personal_values() { return store::migrate_plaintext_pii(conn_); }

// IMMEDIATE takes SQLite's write lock at the start, so no other connection can write between this
// change's reads and its own writes.
Result<LockChange> LockStore::begin_change() { return db::Transaction::begin(conn_, "BEGIN IMMEDIATE"); }
Status LockStore::in_transaction(const std::function<Status()>& body) { return db::run_in_transaction(conn_, body); }

// The entry carries kSystemTrustId where a trust's own id would stand.
void LockStore::audit_app(std::string_view action, std::string details) {
  audit(conn_, kSystemTrustId, action, "app", "app", std::move(details));
}

}  // namespace keldravine::store
