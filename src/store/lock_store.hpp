#pragma once

// The rows the application lock keeps: its settings (passphrase record, flags, failure count,
// lockout end, the wrapped recovery keys, a key left by an older file), the recovery codes, and
// the personal values a new key re-encrypts. Typed over the held connection; stored numbers that
// do not read as plain decimals count as missing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "db/transaction.hpp"
#include "encryption/key_wrap.hpp"
#include "store/recovery_codes.hpp"

namespace keldravine::store {

// A transaction of the lock's rows; rolled back unless committed.
using LockChange = db::Transaction;

class LockStore {
 public:
  explicit LockStore(db::Connection& conn) : conn_(conn) {}

  std::optional<std::string> passphrase_record();
  Status write_passphrase_record(std::string_view record);

  // The stored flag as text: none when never written.
  std::optional<std::string> app_locked();
  Status write_app_locked(bool locked);
  // On unless stored as anything but "true".
  bool app_lock_enabled();
  Status write_app_lock_enabled(bool enabled);
  std::optional<std::uint32_t> inactivity_timeout();
  Status write_inactivity_timeout(std::uint32_t minutes);
  bool pii_migration_done();
  Status mark_pii_migration_done();

  std::optional<std::uint32_t> failed_attempts();
  Status write_failed_attempts(std::uint32_t attempts);
  std::optional<std::uint64_t> lockout_until();
  Status write_lockout_until(std::uint64_t end);
  // Rows that cannot be removed are left; the next write replaces them.
  void forget_failed_attempts();
  void forget_lockout();  // the count and the lockout end

  std::optional<std::string> legacy_db_key();
  Status delete_legacy_db_key();
  void forget_legacy_db_key();

  std::optional<std::string> db_key_under_recovery_key();
  std::optional<std::string> recovery_key_under_db_key();
  Status write_recovery_wraps(const encryption::RecoveryWraps& wraps);
  Status delete_recovery_wraps();

  // None when never written or not of the wrap's form.
  std::optional<encryption::PassphraseWrap> passphrase_wrap();
  Status write_passphrase_wrap(const encryption::PassphraseWrap& wrap);

  Result<CodeRow> unused_recovery_code(std::string_view hash);
  Result<std::int64_t> consume_recovery_code(std::string_view hash);
  Result<std::int64_t> count_unused_recovery_codes(std::string_view hash);
  Status delete_recovery_codes();
  Status insert_recovery_code(const RecoveryCodeRow& row);

  Result<bool> any_personal_value_encrypted();
  Status reencrypt_personal_values(std::string_view old_key, std::string_view new_key);
  Status migrate_plaintext_personal_values();

  // BEGIN IMMEDIATE: a change of keys holds the file from its first read.
  Result<LockChange> begin_change();
  Status in_transaction(const std::function<Status()>& body);

  // An entry of the application's own (not a trust's) in the audit log; a failed write is ignored.
  void audit_app(std::string_view action, std::string details);

 private:
  db::Connection& conn_;
};

}  // namespace keldravine::store
