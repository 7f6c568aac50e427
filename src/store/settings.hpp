#pragma once

// The application's settings rows. A key is a value of `Setting`, bound as a parameter: no key
// text is ever part of a statement.

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::store {

enum class Setting {
  passphrase_hash,
  app_locked,
  app_lock_enabled,
  failed_attempts,
  lockout_until,
  pii_migration_done,
  inactivity_timeout,
  // Files written before the key moved to the keyring may still hold it here, in clear.
  legacy_db_key,
  // The database key sealed under the recovery key of the current batch of codes, and that
  // recovery key sealed under the database key (encryption/key_wrap.hpp).
  db_key_under_recovery_key,
  recovery_key_under_db_key,
  // The database key sealed under the passphrase (encryption/key_wrap.hpp), as JSON text.
  db_key_under_passphrase,
};

// The key of the row as stored.
std::string_view key_of(Setting setting);

// A read that fails counts as a missing row.
std::optional<std::string> read_setting(db::Connection& conn, Setting setting);
Status write_setting(db::Connection& conn, Setting setting, std::string_view value);
Status delete_setting(db::Connection& conn, Setting setting);

}  // namespace keldravine::store
