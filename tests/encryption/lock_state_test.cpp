// The in-memory lock state, with the clock pinned so the lockout can be walked without waiting.

#include "encryption/lock_state.hpp"

#include <gtest/gtest.h>

#include "encryption/encryption.hpp"
#include "base/clock.hpp"

namespace keldravine::encryption {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

// The lock state outlives a single test, so the fixture resets it on both sides of each one.
// Otherwise a count or key left by one test would reach the next.
class LockState : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_lock_state_for_tests();
    // The lambda reads now_ on every call, so a test moves time just by assigning to now_.
    clock::set_source([this] { return clock::TimePoint(std::chrono::seconds(now_)); });
  }
  void TearDown() override {
    // The source captures this fixture, so it has to be dropped before the fixture is destroyed.
    clock::set_source({});
    reset_lock_state_for_tests();
  }
  // Seconds since the epoch, signed so that a test can also set a time before it.
  std::int64_t now_ = kNow;
};

TEST_F(LockState, FreshProcessIsLockedWithNothingHeld) {
  EXPECT_TRUE(is_app_locked());
  EXPECT_FALSE(is_passphrase_set());
  EXPECT_FALSE(is_unlocked());
  EXPECT_FALSE(unlock_app("anything 1!"));
  EXPECT_TRUE(is_app_locked());
  force_unlock();
  EXPECT_FALSE(is_app_locked());
  EXPECT_FALSE(is_unlocked());  // unlocking the screen is not holding a key
}

TEST_F(LockState, UnlockHoldsTheDerivedKeyAndLockingKeepsIt) {
  // Setting a passphrase neither unlocks nor hands over the key: after the wrong guess below, the
  // app is still locked with no key held.
  const std::string record = set_app_passphrase("open sesame 7!");
  EXPECT_FALSE(unlock_app("open sesame 8!"));
  EXPECT_TRUE(is_app_locked());
  EXPECT_FALSE(is_unlocked());

  ASSERT_TRUE(unlock_app("open sesame 7!"));
  EXPECT_FALSE(is_app_locked());
  const auto key = get_stored_db_key();
  ASSERT_TRUE(key);
  // The expected key is derived afresh from the passphrase and the salt inside the returned
  // record, so this also ties the stored key to that record.
  EXPECT_EQ(*key, derive_db_key("open sesame 7!", *get_salt_from_hash(record)));

  lock_app();
  EXPECT_TRUE(is_app_locked());
  EXPECT_TRUE(is_unlocked());
  EXPECT_EQ(get_stored_db_key(), key);
}

// Every way from unlocked into locked counts once; staying locked or unlocking counts nothing.
TEST_F(LockState, EveryEngagementOfTheLockIsCounted) {
  const std::string record = set_app_passphrase("open sesame 7!");
  // The steps form one sequence, and each starts from the state the previous one left. The two
  // reloads, for example, go to unlocked and then to locked, and only the second counts.
  // Reordering or removing a row can change what later rows should count.
  const struct Step {
    const char* what;
    void (*run)();
    int counted;
  } steps[] = {
      {"a fresh process starts locked", [] { lock_app(); }, 0},
      {"unlocking", [] { ASSERT_TRUE(unlock_app("open sesame 7!")); }, 0},
      {"the lock command", [] { lock_app(); }, 1},
      {"locking again while locked", [] { lock_app(); }, 0},
      {"clearing the flag", [] { set_lock_state(false); }, 0},
      {"two refusals", [] {
         // Two failures leave the app unlocked, so the third, in the next row, is the one that
         // moves it into locked.
         record_failed_attempt();
         record_failed_attempt();
       }, 0},
      {"the lockout", [] { record_failed_attempt(); }, 1},
      {"a reload of the state, unlocked", [] { init_from_settings(std::nullopt, false); }, 0},
      {"a reload of the state, locked", [] { init_from_settings(std::nullopt, true); }, 1},
      {"a passphrase change", [] { adopt_new_passphrase("a:b", Secret(std::string(64, 'a'))); }, 0},
      {"a new passphrase record", [] { hold_new_passphrase_record("c:d"); }, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    // Read anew for each step, so counted is that step's own change and not a running total.
    const auto before = lock_engagements();
    step.run();
    EXPECT_EQ(lock_engagements() - before, static_cast<std::uint64_t>(step.counted));
  }
}

TEST_F(LockState, MalformedRecordsNeverUnlock) {
  // One record has no colon and the other has two, while the well-formed ones in these tests have
  // exactly one.
  for (const char* record : {"no-colon-at-all", "a:b:c"}) {
    init_from_settings(std::string(record), true);
    EXPECT_FALSE(unlock_app("whatever 1!")) << record;
    EXPECT_TRUE(is_app_locked());
  }
}

TEST_F(LockState, LockoutFromTheThirdFailureWithANewEndEachTime) {
  EXPECT_EQ(record_failed_attempt(), std::make_pair(1u, std::optional<std::uint64_t>()));
  // A fresh process is already locked, so without this the check after the second failure would
  // say nothing. It also shows that unlocking this way keeps the count, as the next failure is
  // number 2.
  force_unlock();
  EXPECT_EQ(record_failed_attempt(), std::make_pair(2u, std::optional<std::uint64_t>()));
  EXPECT_FALSE(is_app_locked());  // two failures do not lock by themselves

  EXPECT_EQ(record_failed_attempt(), std::make_pair(3u, std::optional<std::uint64_t>(kNow + 300)));
  EXPECT_TRUE(is_app_locked());
  now_ += 42;
  // A failure during a lockout restarts the full 300 seconds from the current time: 42 seconds on,
  // the end moves from kNow + 300 to kNow + 342.
  EXPECT_EQ(record_failed_attempt(), std::make_pair(4u, std::optional<std::uint64_t>(kNow + 42 + 300)));

  // Loading from settings starts the count again without touching the key.
  set_stored_db_key(std::string(64, 'c'));
  init_from_settings(std::nullopt, false);
  const auto state = snapshot_lock_state();
  EXPECT_EQ(state.failed_attempts, 0u);
  EXPECT_FALSE(state.lockout_until);
  EXPECT_FALSE(state.is_locked);
  EXPECT_EQ(state.db_key, std::string(64, 'c'));
  EXPECT_EQ(record_failed_attempt().first, 1u);

  reset_failed_attempts();
  EXPECT_EQ(snapshot_lock_state().failed_attempts, 0u);
}

TEST_F(LockState, ClockBeforeTheEpochEndsTheLockoutAtZero) {
  now_ = -10;
  record_failed_attempt();
  record_failed_attempt();
  // With the clock at -10 the expected end is 0, not -10 + 300 = 290.
  EXPECT_EQ(record_failed_attempt().second, std::optional<std::uint64_t>(0));
}

// The time a lockout has left, and the text a passphrase check answers with it, as the clock
// moves through one lockout.
TEST_F(LockState, LockoutTimeLeftAndItsTextAsTheClockMoves) {
  record_failed_attempt();
  record_failed_attempt();
  const auto end = record_failed_attempt().second;
  ASSERT_EQ(end, std::optional<std::uint64_t>(kNow + 300));
  struct Case {
    std::int64_t after;  // seconds since the third failure
    std::optional<std::uint64_t> left;
    std::string text;
  };
  // The time left is the end minus now: at 59 seconds, 300 - 59 = 241, shown as 4:01. At exactly
  // 300 the lockout is already over, so the result is empty rather than 0.
  const Case cases[] = {
      {0, 300, "Too many failed attempts. Try again in 5:00"},
      {1, 299, "Too many failed attempts. Try again in 4:59"},
      {59, 241, "Too many failed attempts. Try again in 4:01"},
      {60, 240, "Too many failed attempts. Try again in 4:00"},
      {241, 59, "Too many failed attempts. Try again in 0:59"},
      {290, 10, "Too many failed attempts. Try again in 0:10"},
      {299, 1, "Too many failed attempts. Try again in 0:01"},
      {300, std::nullopt, ""},
      {301, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    // Set from kNow rather than advanced, so the rows do not depend on each other.
    now_ = kNow + c.after;
    EXPECT_EQ(now_seconds(), static_cast<std::uint64_t>(now_));
    const auto left = lockout_seconds_left(*end, now_seconds());
    EXPECT_EQ(left, c.left);
    if (left) EXPECT_EQ(too_many_attempts_text(*left), c.text);
  }
  now_ = -1;
  EXPECT_EQ(now_seconds(), 0u);
  EXPECT_EQ(minutes_and_seconds(0), "0:00");
  EXPECT_EQ(minutes_and_seconds(3600), "60:00");
  // Minutes do not roll over into hours: 3661 = 61 * 60 + 1.
  EXPECT_EQ(minutes_and_seconds(3661), "61:01");
}

TEST_F(LockState, AdoptingANewPassphraseLeavesCountersAlone) {
  record_failed_attempt();
  record_failed_attempt();
  adopt_new_passphrase("salt:hash", std::string(64, 'd'));
  const auto state = snapshot_lock_state();
  EXPECT_EQ(state.passphrase_hash, "salt:hash");
  EXPECT_EQ(state.db_key, std::string(64, 'd'));
  EXPECT_FALSE(state.is_locked);
  EXPECT_EQ(state.failed_attempts, 2u);
}

TEST_F(LockState, ARestoredCountOrLockoutEndOnlyEverRaisesTheHeldOne) {
  restore_failed_attempts(2);
  EXPECT_EQ(snapshot_lock_state().failed_attempts, 2u);
  restore_failed_attempts(1);
  EXPECT_EQ(snapshot_lock_state().failed_attempts, 2u);
  // A restored count carries on into live failures: after restoring 2, a single failure is the
  // third and starts the lockout.
  EXPECT_EQ(record_failed_attempt(), std::make_pair(3u, std::optional<std::uint64_t>(kNow + 300)));

  restore_lockout_until(kNow + 100);
  EXPECT_EQ(snapshot_lock_state().lockout_until, kNow + 300);
  restore_lockout_until(kNow + 400);
  EXPECT_EQ(snapshot_lock_state().lockout_until, kNow + 400);
  // The reset drops the held end as well as the count. Without it, kNow + 100 would lose to the
  // held kNow + 400.
  reset_failed_attempts();
  restore_lockout_until(kNow + 100);
  EXPECT_EQ(snapshot_lock_state().lockout_until, kNow + 100);
}

TEST_F(LockState, APendingRecoveryKeyIsHeldUntilCleared) {
  EXPECT_FALSE(pending_recovery_key());
  hold_pending_recovery_key(std::string(32, 'r'));
  init_from_settings(std::nullopt, true);  // a reload of the lock state keeps it
  EXPECT_EQ(pending_recovery_key(), std::string(32, 'r'));
  clear_pending_recovery_key();
  EXPECT_FALSE(pending_recovery_key());
}

}  // namespace
}  // namespace keldravine::encryption
