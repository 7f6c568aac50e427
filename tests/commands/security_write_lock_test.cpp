// The lock commands while another process holds the database's write lock, as another program or
// a stuck backup does on a desktop: reads still answer, every write fails with "database is locked".

#include <gtest/gtest.h>

#include "commands/security_support.hpp"
#include "db/sqlite.hpp"

namespace keldravine::testing {
namespace {

constexpr std::string_view kPassphrase = "first pass 1!";
constexpr std::string_view kNewPassphrase = "second pass 2!";
constexpr std::int64_t kNow = 1'800'000'000;

class LockWithoutWrites : public SecurityCommands {
 protected:
  void SetUp() override {
    SecurityCommands::SetUp();
    pin_clock(kNow);
    ASSERT_EQ(ok("set_passphrase", args({{"passphrase", kPassphrase}})), "Passphrase set successfully");
    ASSERT_EQ(ok("unlock_app", args({{"passphrase", kPassphrase}})).at("success"), true);
    ok("lock_app");
    // Every failing write would wait out the five-second busy timeout first; the failure is the same.
    sql("PRAGMA busy_timeout = 0");
  }

  // A second connection on the same file that holds the write lock until `release_write_lock`.
  void hold_write_lock() {
    auto opened = db::open_connection(path());
    ASSERT_TRUE(opened) << opened.error();
    other_.emplace(std::move(*opened));
    ASSERT_TRUE(other_->exec_batch("BEGIN IMMEDIATE"));
  }
  void release_write_lock() {
    ASSERT_TRUE(other_->exec_batch("ROLLBACK"));
    other_.reset();
  }

  std::string unlock_reply(std::string_view passphrase) {
    return call("unlock_app", args({{"passphrase", passphrase}})).payload;
  }
  std::int64_t audit_entries() { return count("SELECT COUNT(*) FROM audit_logs"); }

  std::optional<db::Connection> other_;
};

TEST_F(LockWithoutWrites, TheLockoutHoldsInMemoryAndTheRightPassphraseGetsItsAnswer) {
  hold_write_lock();
  EXPECT_EQ(unlock_reply("wrong 1!"), R"({"success":false,"failed_attempts":1,"lockout_seconds":null})");
  EXPECT_EQ(unlock_reply("wrong 2!"), R"({"success":false,"failed_attempts":2,"lockout_seconds":null})");
  EXPECT_EQ(unlock_reply("wrong 3!"), R"({"success":false,"failed_attempts":3,"lockout_seconds":300})");
  // Nothing of it reached the file.
  EXPECT_EQ(setting("failed_attempts"), std::nullopt);
  EXPECT_EQ(setting("lockout_until"), std::nullopt);
  const auto entries = audit_entries();

  // Inside the five minutes nothing is checked: the right passphrase and a wrong one get the
  // same answer, and neither is counted, audited or logged.
  now_ += 100;
  sink_->clear();
  const std::string refused = R"({"success":false,"failed_attempts":3,"lockout_seconds":200})";
  EXPECT_EQ(unlock_reply(kPassphrase), refused);
  EXPECT_EQ(unlock_reply("wrong 4!"), refused);
  EXPECT_EQ(error("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
            "Too many failed attempts. Try again in 3:20");
  EXPECT_TRUE(sink_->records().empty());
  EXPECT_EQ(audit_entries(), entries);
  EXPECT_EQ(ok("check_lock_status"), true);

  // A reload of the page loads the lock state again: the lockout is in its answer and stays.
  EXPECT_EQ(ok("get_lock_state").at("lockout_until"), kNow + 300);
  EXPECT_EQ(unlock_reply(kPassphrase), refused);
  ok("init_lock_state");
  EXPECT_EQ(unlock_reply(kPassphrase), refused);

  // At its end the passphrase is checked again. The write lock still stands, so the right one
  // answers with the write's failure; once the lock has gone it opens.
  now_ += 200;
  EXPECT_EQ(error("unlock_app", args({{"passphrase", kPassphrase}})), "database is locked");
  // The answer is a failure, so the back end stays locked behind it.
  EXPECT_EQ(ok("check_lock_status"), true);
  EXPECT_EQ(error("get_recovery_codes"), "Recovery codes can only be renewed while unlocked");
  release_write_lock();
  EXPECT_EQ(unlock_reply(kPassphrase), R"({"success":true,"failed_attempts":0,"lockout_seconds":null})");
}

// The lock is set in memory before the flag's row is written, so a failed write still locks.
TEST_F(LockWithoutWrites, LockingLocksWhenItsRowCannotBeWritten) {
  ASSERT_EQ(ok("unlock_app", args({{"passphrase", kPassphrase}})).at("success"), true);
  hold_write_lock();
  EXPECT_EQ(error("lock_app"), "database is locked");
  EXPECT_EQ(ok("check_lock_status"), true);
  EXPECT_EQ(error("get_recovery_codes"), "Recovery codes can only be renewed while unlocked");
}

// Every refusal from the third on starts a new lockout from its own time, written or not.
TEST_F(LockWithoutWrites, ALockoutEndsAtItsTimeAndTheNextRefusalsCountAgain) {
  hold_write_lock();
  for (int i = 0; i < 3; ++i) unlock_reply("wrong 1!");
  now_ += 300;
  EXPECT_EQ(unlock_reply("wrong 2!"), R"({"success":false,"failed_attempts":1,"lockout_seconds":null})");
  EXPECT_EQ(unlock_reply("wrong 3!"), R"({"success":false,"failed_attempts":2,"lockout_seconds":null})");
  now_ += 10;
  EXPECT_EQ(unlock_reply("wrong 4!"), R"({"success":false,"failed_attempts":3,"lockout_seconds":300})");
  now_ += 299;
  EXPECT_EQ(unlock_reply(kPassphrase), R"({"success":false,"failed_attempts":3,"lockout_seconds":1})");
  EXPECT_EQ(ok("get_lock_state").at("lockout_until"), kNow + 610);
}

}  // namespace
}  // namespace keldravine::testing
