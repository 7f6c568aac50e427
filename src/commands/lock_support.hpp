#pragma once

// The lock engine shared by the lock commands: unlocking and counting failures, set-up, the app-lock setting, passphrase
// changes and resets that re-encrypt under the new key, and recovery-code batches. It works on the
// lock's rows (store::LockStore), this database file's item in the keyring and the process's
// lock state (encryption/lock_state.hpp). Callers hold the database and write the audit entries
// of a success; a refused passphrase is counted and logged here, whichever command checked it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/secret.hpp"
#include "records/lock_records.hpp"
#include "store/lock_store.hpp"

namespace keldravine::commands {

// A batch of recovery codes with the batch's recovery key sealed once per code. Sealed before the
// database is held, since each code's key derivation is slow.
struct RecoveryBatch {
  struct Code {
    std::string code;
    std::string hash;
    std::string key_salt;  // Base64
    std::string wrapped_recovery_key;
  };
  std::vector<Code> codes;
  Secret recovery_key;
};

Result<RecoveryBatch> seal_recovery_batch();

// The file exports carry what the lock hides (personal values, copies of the documents): while
// the app is locked none of them writes anything, whatever path a save dialog left open at the
// lock still brings.
Status check_unlocked_for_export();

class LockEngine {
 public:
  LockEngine(store::LockStore& rows, std::string database_path)
      : rows_(rows), database_path_(std::move(database_path)) {}

  // The reply of an unlock: a lockout in force refuses without a check; a wrong passphrase counts.
  Result<records::UnlockResult> unlock(const Secret& passphrase);
  // After a successful unlock: encrypts the plain personal values once.
  Status finish_unlock();

  records::LockStatus lock_state();
  // Whether the app starts locked.
  bool init_lock_state();

  // The passphrase of a new file; refused once set-up is over.
  Result<std::string> set_passphrase(const Secret& passphrase);
  Status set_app_lock_enabled(bool enabled);

  // Both answer the success text; the caller has checked the new passphrase's format.
  Result<std::string> change_passphrase(const Secret& current_passphrase, const Secret& new_passphrase);
  Result<std::string> reset_with_recovery_code(const Secret& recovery_code, const Secret& new_passphrase);

  // Replaces the current batch with this one; answers its codes.
  Result<std::vector<std::string>> renew_recovery_codes(RecoveryBatch batch);

 private:
  std::optional<Secret> load_db_key();
  void store_db_key(std::string_view key);
  bool setup_complete();
  Status commit_with_new_key(store::LockChange& change, const Secret& new_key);
  std::optional<std::uint64_t> lockout_end();
  std::optional<std::uint64_t> lockout_left();
  void restore_stored_count();
  records::UnlockResult count_failed_attempt();
  void reload_failures(std::uint32_t held_count, std::optional<std::uint64_t> lockout_until, bool lockout_ended);
  std::optional<Secret> recovery_key_from_db_key(std::string_view db_key_hex);
  std::optional<Secret> db_key_from_recovery_key(std::string_view recovery_key);
  Status write_recovery_wraps(std::string_view recovery_key, std::string_view db_key_hex);

  store::LockStore& rows_;
  std::string database_path_;
};

}  // namespace keldravine::commands
