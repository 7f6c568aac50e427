// The settings rows by typed key: the stored key texts are the ones files already hold.

#include "store/settings.hpp"

#include <gtest/gtest.h>

#include "db/database.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::store {
namespace {

// Takes one setting through missing, written, replaced and deleted, then pins the key texts of the
// others.
TEST(Settings, RoundTripUnderTheStoredKeyTexts) {
  keldravine::testing::TempDir dir;
  auto database = db::Database::open(dir.file("keldravine.db"));
  ASSERT_TRUE(database) << database.error();
  auto held = (*database)->lock();
  ASSERT_TRUE(held) << held.error();
  db::Connection& conn = **held;

  EXPECT_EQ(read_setting(conn, Setting::legacy_db_key), std::nullopt);
  // The quotes would break a statement that pasted the value into its SQL, so this also shows that
  // the value is stored as data.
  ASSERT_TRUE(write_setting(conn, Setting::legacy_db_key, "it's 'quoted'"));
  EXPECT_EQ(read_setting(conn, Setting::legacy_db_key), "it's 'quoted'");
  // Reads past the typed functions, because a round trip alone would pass under any key text. Here
  // the enum name and the stored text differ: legacy_db_key lives under 'db_encryption_key'.
  auto raw = conn.query_row("SELECT value FROM settings WHERE key = 'db_encryption_key'", {},
                            [](const db::Row& row) { return row.text(0); });
  ASSERT_TRUE(raw) << raw.error();
  EXPECT_EQ(*raw, "it's 'quoted'");
  // A second write replaces the value; the key keeps one row.
  ASSERT_TRUE(write_setting(conn, Setting::legacy_db_key, "second"));
  EXPECT_EQ(read_setting(conn, Setting::legacy_db_key), "second");
  // After the delete the setting reads as missing, which is not the same as an empty text.
  ASSERT_TRUE(delete_setting(conn, Setting::legacy_db_key));
  EXPECT_EQ(read_setting(conn, Setting::legacy_db_key), std::nullopt);

  // Changing one of these texts would leave the rows in existing files unread, and the setting
  // would fall back to its missing state. The legacy key is not in the list because the raw query
  // above has already pinned it.
  for (auto [setting, key] : {std::pair{Setting::passphrase_hash, "passphrase_hash"},
                              std::pair{Setting::app_locked, "app_locked"},
                              std::pair{Setting::app_lock_enabled, "app_lock_enabled"},
                              std::pair{Setting::failed_attempts, "failed_attempts"},
                              std::pair{Setting::lockout_until, "lockout_until"},
                              std::pair{Setting::pii_migration_done, "pii_migration_done"},
                              std::pair{Setting::inactivity_timeout, "inactivity_timeout"},
                              std::pair{Setting::db_key_under_recovery_key, "db_key_under_recovery_key"},
                              std::pair{Setting::recovery_key_under_db_key, "recovery_key_under_db_key"}}) {
    EXPECT_EQ(key_of(setting), key);
  }
}

}  // namespace
}  // namespace keldravine::store
