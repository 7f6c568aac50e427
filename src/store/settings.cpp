/*
 * Maps each Setting to its stored key and runs the single-row read, replace and delete that use
 * it.
 */
#include "store/settings.hpp"

namespace keldravine::store {

std::string_view key_of(Setting setting) {
  switch (setting) {
    case Setting::passphrase_hash: return "passphrase_hash";
    case Setting::app_locked: return "app_locked";
    case Setting::app_lock_enabled: return "app_lock_enabled";
    case Setting::failed_attempts: return "failed_attempts";
    case Setting::lockout_until: return "lockout_until";
    case Setting::pii_migration_done: return "pii_migration_done";
    case Setting::inactivity_timeout: return "inactivity_timeout";
    // The one key whose stored text differs from its enumerator; renaming it would lose sight of
    // rows in existing files.
    case Setting::legacy_db_key: return "db_encryption_key";
    case Setting::db_key_under_recovery_key: return "db_key_under_recovery_key";
    case Setting::recovery_key_under_db_key: return "recovery_key_under_db_key";
    case Setting::db_key_under_passphrase: return "db_key_under_passphrase";
  }
  // Reached only by a value cast from outside the enumerators.
  return {};
}

std::optional<std::string> read_setting(db::Connection& conn, Setting setting) {
  auto value = conn.query_row("SELECT value FROM settings WHERE key = ?1", {key_of(setting)},
                              [](const db::Row& row) { return row.text(0); });
  // The error itself is dropped here, so callers see none for a failed statement as well.
  if (!value) return std::nullopt;
  return std::move(*value);
}

Status write_setting(db::Connection& conn, Setting setting, std::string_view value) {
  // OR REPLACE overwrites the old row only where the table holds key unique.
  KEL_TRY_STATUS(conn.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)", {key_of(setting), value}));
  return {};
}

Status delete_setting(db::Connection& conn, Setting setting) {
  // Deleting a key that has no row is no error in SQLite.
  KEL_TRY_STATUS(conn.execute("DELETE FROM settings WHERE key = ?1", {key_of(setting)}));
  return {};
}

}  // namespace keldravine::store
