// The lock engine on its own, over the lock's rows of a real database file, with the clock pinned:
// how attempts count, when a lockout starts and ends, and what a check answers meanwhile.

#include "commands/lock_support.hpp"

#include <gtest/gtest.h>

#include <map>

#include "base/clock.hpp"
#include "db/database.hpp"
#include "encryption/keyring.hpp"
#include "encryption/lock_state.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::commands {
namespace {

// Start of the pinned clock, in seconds. Steps are offsets from it, so a 300-second lockout that
// begins at offset 20 is stored as 1,800,000,320.
constexpr std::int64_t kStart = 1'800'000'000;
constexpr std::string_view kRight = "right horse 1!";
constexpr std::string_view kWrong = "wrong horse 2!";

// Builds the engine in layers: database, held connection, lock rows, then the engine on top. Every
// test starts at kStart with kRight as the passphrase.
class LockEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    encryption::reset_lock_state_for_tests();
    // Keeps keys in the map keys_, so each test starts with an empty store of its own.
    encryption::set_key_store(encryption::KeyStore{
        [this](std::string_view path, std::string_view key) -> Status {
          keys_[std::string(path)] = std::string(key);
          return {};
        },
        [this](std::string_view path) -> Result<std::optional<std::string>> {
          const auto found = keys_.find(std::string(path));
          // A missing key is an empty optional, not an error.
          return found == keys_.end() ? std::nullopt : std::optional<std::string>(found->second);
        },
        [this](std::string_view path) -> Status {
          keys_.erase(std::string(path));
          return {};
        }});
    // Reads now_ at every call, so assigning to now_ is all a test does to move time.
    clock::set_source([this] { return clock::TimePoint(std::chrono::seconds(now_)); });
    auto opened = db::Database::open(dir_.file("keldravine.db"));
    ASSERT_TRUE(opened) << opened.error();
    database_ = std::move(*opened);
    auto held = database_->lock();
    ASSERT_TRUE(held) << held.error();
    held_.emplace(std::move(*held));
    rows_.emplace(**held_);
    service_.emplace(*rows_, database_->path());
    ASSERT_TRUE(service_->set_passphrase(Secret(kRight)));
  }
  // Undoes the layers in reverse, each one before what it was built on. The clock and key store
  // callbacks capture this fixture, so they must be replaced before it is destroyed or later calls
  // would reach a dead object.
  void TearDown() override {
    service_.reset();
    rows_.reset();
    held_.reset();
    database_.reset();
    clock::set_source({});
    encryption::set_key_store({});
    encryption::reset_lock_state_for_tests();
  }

  std::int64_t now_ = kStart;
  keldravine::testing::TempDir dir_;
  std::map<std::string, std::string> keys_;
  std::unique_ptr<db::Database> database_;
  std::optional<db::Held> held_;
  std::optional<store::LockStore> rows_;
  std::optional<LockEngine> service_;
};

TEST_F(LockEngineTest, AttemptsCountToALockoutThatEndsOnTime) {
  // One unlock: the time and passphrase given, the expected reply, and what the rows should hold
  // afterwards, where nullopt means that no value is stored.
  struct Step {
    std::int64_t at;  // seconds after the start
    std::string_view passphrase;
    bool success;
    std::uint32_t attempts;
    std::optional<std::uint64_t> lockout_seconds;
    std::optional<std::uint32_t> stored_attempts;
    std::optional<std::uint64_t> stored_lockout_until;
  };
  // The steps share one engine, so their order matters. The third failure, at 20, locks for 300
  // seconds until 320, which leaves 200 at 120 and 1 at 319. The success at 322 clears both stored
  // values.
  const Step steps[] = {
      {0, kWrong, false, 1, std::nullopt, 1, std::nullopt},
      {10, kWrong, false, 2, std::nullopt, 2, std::nullopt},
      {20, kWrong, false, 3, 300, 3, kStart + 320},
      // During the lockout even the right passphrase is refused unchecked, and nothing counts.
      {120, kRight, false, 3, 200, 3, kStart + 320},
      {319, kWrong, false, 3, 1, 3, kStart + 320},
      // Over at its end: the count starts again from 1.
      {320, kWrong, false, 1, std::nullopt, 1, std::nullopt},
      {321, kWrong, false, 2, std::nullopt, 2, std::nullopt},
      {322, kRight, true, 0, std::nullopt, std::nullopt, std::nullopt},
      {323, kWrong, false, 1, std::nullopt, 1, std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    now_ = kStart + step.at;
    const auto reply = service_->unlock(Secret(step.passphrase));
    // A wrong passphrase or a running lockout is still a valid reply with success false; an error
    // here would mean that the engine itself failed.
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->success, step.success);
    EXPECT_EQ(reply->failed_attempts, step.attempts);
    EXPECT_EQ(reply->lockout_seconds, step.lockout_seconds);
    EXPECT_EQ(rows_->failed_attempts(), step.stored_attempts);
    EXPECT_EQ(rows_->lockout_until(), step.stored_lockout_until);
  }
}

TEST_F(LockEngineTest, APassphraseChangeCountsAndWaitsOutTheSameLockout) {
  ASSERT_TRUE(service_->unlock(Secret(kRight)).value().success);
  struct Step {
    std::int64_t at;
    std::string error;
  };
  // Unlike unlock, a refused change is an error with a text. The lockout starts at 10 and ends at
  // 310, so at 71 there are 239 seconds left, shown as 3:59.
  const Step steps[] = {
      {0, "Current passphrase is incorrect"},
      {5, "Current passphrase is incorrect"},
      {10, "Too many failed attempts. Try again in 5:00"},  // the refusal that starts it says so
      {10, "Too many failed attempts. Try again in 5:00"},
      {71, "Too many failed attempts. Try again in 3:59"},
      {309, "Too many failed attempts. Try again in 0:01"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    now_ = kStart + step.at;
    const auto changed = service_->change_passphrase(Secret(kWrong), Secret("new horse 3!"));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), step.error);
  }
  // The first second after the lockout. That kRight is accepted as the current passphrase also
  // shows that none of the refused changes replaced it.
  now_ = kStart + 310;
  const auto changed = service_->change_passphrase(Secret(kRight), Secret("new horse 3!"));
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_EQ(*changed, "Passphrase changed successfully");
  // A successful change clears the count and the lockout, just as a successful unlock does.
  EXPECT_EQ(rows_->failed_attempts(), std::nullopt);
  EXPECT_EQ(rows_->lockout_until(), std::nullopt);
}

}  // namespace
}  // namespace keldravine::commands
