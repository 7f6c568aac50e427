// The lock's rows as the engine reads them: stored numbers count only as plain decimals within
// their type, flags only as "true".

#include "store/lock_store.hpp"

#include <gtest/gtest.h>

#include "db/database.hpp"
#include "store/settings.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::store {
namespace {

TEST(LockStore, StoredNumbersAndFlagsReadOnlyInTheirPlainForm) {
  keldravine::testing::TempDir dir;
  auto database = db::Database::open(dir.file("keldravine.db"));
  ASSERT_TRUE(database) << database.error();
  auto held = (*database)->lock();
  ASSERT_TRUE(held) << held.error();
  db::Connection& conn = **held;
  LockStore rows(conn);

  // On a new database the numbers are missing, not zero, and the two flags differ: the app lock
  // counts as on without a row, the migration as not done.
  EXPECT_EQ(rows.failed_attempts(), std::nullopt);
  EXPECT_EQ(rows.lockout_until(), std::nullopt);
  EXPECT_TRUE(rows.app_lock_enabled());
  EXPECT_FALSE(rows.pii_migration_done());

  // The same text is stored in both rows, but the attempts are read as 32 bits and the lockout
  // time as 64, so the results part at the limits.
  struct Case {
    std::string_view stored;
    std::optional<std::uint32_t> attempts;
    std::optional<std::uint64_t> until;
  };
  // A leading plus is accepted; a minus, a bare sign, spaces and a fraction are not. 4294967295 is
  // the largest 32-bit value, so one more still reads as a time but no longer as attempts. One
  // above the largest 64-bit value reads as neither; it does not wrap around.
  const Case cases[] = {
      {"3", 3, 3},
      {"+3", 3, 3},
      {"0", 0, 0},
      {"-1", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {" 3", std::nullopt, std::nullopt},
      {"3 ", std::nullopt, std::nullopt},
      {"3.0", std::nullopt, std::nullopt},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", std::nullopt, 4294967296u},
      {"18446744073709551615", std::nullopt, 18446744073709551615u},
      {"18446744073709551616", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(write_setting(conn, Setting::failed_attempts, c.stored));
    ASSERT_TRUE(write_setting(conn, Setting::lockout_until, c.stored));
    EXPECT_EQ(rows.failed_attempts(), c.attempts);
    EXPECT_EQ(rows.lockout_until(), c.until);
  }
  // The loop's last text is out of range and reads as nothing through LockStore anyway, so the
  // check goes to the settings rows to prove that they are gone.
  rows.forget_lockout();
  EXPECT_EQ(read_setting(conn, Setting::failed_attempts), std::nullopt);
  EXPECT_EQ(read_setting(conn, Setting::lockout_until), std::nullopt);

  // The default of on holds only for a missing row: any stored text other than "true", even "TRUE"
  // or an empty one, turns the lock off.
  for (auto [stored, enabled] : {std::pair{"true", true}, std::pair{"false", false}, std::pair{"TRUE", false},
                                 std::pair{"", false}}) {
    ASSERT_TRUE(write_setting(conn, Setting::app_lock_enabled, stored));
    EXPECT_EQ(rows.app_lock_enabled(), enabled) << stored;
  }
  // Unlocking stores the text "false" and does not remove the row.
  ASSERT_TRUE(rows.write_app_locked(false));
  EXPECT_EQ(read_setting(conn, Setting::app_locked), "false");
  ASSERT_TRUE(rows.mark_pii_migration_done());
  EXPECT_TRUE(rows.pii_migration_done());
}

}  // namespace
}  // namespace keldravine::store
