// The lock, passphrase, recovery-code, lock-setting and audit-log commands through the
// dispatcher, with the key store in memory (security_keyring_test.cpp uses a real one).

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/export_reveal.hpp"
#include "commands/security_support.hpp"
#include "encryption/encryption.hpp"
#include "store/personal_rows.hpp"
#include "store/audit_log.hpp"

namespace keldravine::testing {
namespace {

// Drives lock and passphrase commands by name through the dispatcher and checks four places after
// them: the reply, the settings rows, the key held in memory and the key store keyed by database
// path. A typical test runs set_passphrase, takes the recovery codes while still locked, seeds
// plain personal rows and then unlocks, which is the step that stores the key and encrypts the
// rows. restart() stands for a new process: file and key store remain, but memory is empty until
// get_lock_state or init_lock_state loads the record. Tests that use conn() directly call
// release() before the next command. Those that depend on lockout times pin the clock first and
// move now_ by hand.
constexpr std::string_view kPassphrase = "first pass 1!";
// Meets the same rules as the first one, at least 8 characters and a digit, so a refusal in a test
// that uses it comes from the state under test and not from the passphrase rules.
constexpr std::string_view kNewPassphrase = "second pass 2!";
// Start value for the pinned clock. Expected lockout ends are computed from it, for example kNow +
// 300 after the third refusal.
constexpr std::int64_t kNow = 1'800'000'000;

// One audit entry reduced to the columns the tests compare. The id and timestamp are left out
// because they differ from run to run; the defaulted equality lets whole vectors be compared at
// once.
struct AuditRow {
  std::string trust_id, action, details;
  bool operator==(const AuditRow&) const = default;
};
// GoogleTest finds this operator by argument lookup and uses it to print rows when a comparison
// fails, instead of dumping their bytes.
std::ostream& operator<<(std::ostream& out, const AuditRow& row) {
  return out << row.trust_id << "/" << row.action << "/" << row.details;
}

// Adds the set-up steps shared by the tests below. The inherited keys_ plays the keyring: items
// maps a database path to its key, answering = false means no secret service replies, and
// refusing_writes = true means one that can be read but neither stores nor removes.
class LockCommands : public SecurityCommands {
 protected:
  // Returns the entries in insertion order, so a test can compare the whole history or take back()
  // as the latest. The three columns are dereferenced unchecked: call it only where no entry has
  // NULL in them.
  std::vector<AuditRow> audit_rows() {
    auto rows = conn().query_all("SELECT trust_id, action, details FROM audit_logs ORDER BY rowid", {},
                                 [](const db::Row& r) -> Result<AuditRow> {
                                   return AuditRow{*r.text(0), *r.text(1), *r.text(2)};
                                 });
    release();
    return rows.value();
  }
  // A wrong passphrase is an ordinary reply with success false, so ok() fits both outcomes. Only a
  // failing command, such as a migration that breaks off, has to go through error() instead.
  json::Value unlock(std::string_view passphrase) { return ok("unlock_app", args({{"passphrase", passphrase}})); }
  // Leaves the app locked with a record and a first batch of codes, and no database key yet. The
  // array check turns a failed request for codes into an empty vector, so that the test reports a
  // failed expectation rather than a JSON type exception.
  std::vector<std::string> set_up() {
    EXPECT_EQ(ok("set_passphrase", args({{"passphrase", kPassphrase}})), "Passphrase set successfully");
    auto codes = ok("get_recovery_codes");
    return codes.is_array() ? codes.get<std::vector<std::string>>() : std::vector<std::string>{};
  }
  // Adds the first unlock, after which a key exists and set-up can no longer be repeated. Tests
  // that need plain rows to be encrypted by that unlock must call set_up() and seed before
  // unlocking instead.
  std::vector<std::string> set_up_and_unlock() {
    auto codes = set_up();
    EXPECT_EQ(unlock(kPassphrase).at("success"), true);
    return codes;
  }
};

TEST_F(LockCommands, SettingDefaultsAndValueForms) {
  // The same stored text goes into both settings, so each row checks two readers: one takes an
  // unsigned 32-bit number and falls back to 5, the other counts only a missing row or exactly
  // "true" as enabled.
  struct Case {
    std::optional<std::string> stored;
    std::uint32_t minutes;
    bool lock_enabled;
  };
  // The number reader accepts a leading plus but no space, sign below zero or fraction. 4294967295
  // is the largest value that fits; 4294967296 is one too many and gives 5. For the lock, "TRUE"
  // and an empty text both mean disabled.
  const Case cases[] = {
      {std::nullopt, 5, true}, {"true", 5, true},    {"0", 0, false},       {"+7", 7, false},
      {"-1", 5, false},        {"", 5, false},       {" 7", 5, false},      {"TRUE", 5, false},
      {"false", 5, false},     {"4294967295", 4294967295u, false},          {"4294967296", 5, false},
      {"7.5", 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(missing)"));
    sql("DELETE FROM settings WHERE key IN ('inactivity_timeout', 'app_lock_enabled')");
    if (c.stored) {
      set_setting("inactivity_timeout", *c.stored);
      set_setting("app_lock_enabled", *c.stored);
    }
    EXPECT_EQ(ok("get_inactivity_timeout"), c.minutes);
    EXPECT_EQ(ok("get_app_lock_enabled"), c.lock_enabled);
    EXPECT_EQ(ok("get_lock_state").at("is_locked"), c.lock_enabled);
  }

  // Zero is a value of its own and must not be mistaken for a missing one: it is stored as "0" and
  // read back as 0, not as the default 5.
  EXPECT_TRUE(ok("set_inactivity_timeout", args({{"minutes", 0}})).is_null());
  EXPECT_EQ(setting("inactivity_timeout"), "0");
  EXPECT_EQ(ok("get_inactivity_timeout"), 0);
  EXPECT_EQ(error("set_inactivity_timeout", args({{"minutes", -1}})),
            "invalid args `minutes` for command `set_inactivity_timeout`: invalid value: integer `-1`, expected u32");
  // The last message is still the one for 0 minutes, so the refused -1 was stopped while its
  // arguments were read and logged no change after it.
  EXPECT_EQ(sink_->texts().back(), "keldravine_lib::commands] Inactivity timeout set to: 0 minutes");
}

// Pins what each command may answer before the record is loaded. check_lock_status says locked
// from the start, while has_passphrase turns true only after get_lock_state has read the file, so
// a caller must ask for the lock state first.
TEST_F(LockCommands, FreshProcessAnswersFromMemoryOnly) {
  set_up();
  restart();
  EXPECT_EQ(ok("check_lock_status"), true);
  EXPECT_EQ(ok("has_passphrase"), false);  // the record is in the file, not yet in memory
  EXPECT_EQ(ok("get_lock_state"), json::parse(R"({"has_passphrase":true,"is_locked":true,"lockout_until":null})").value());
  EXPECT_EQ(ok("has_passphrase"), true);
  // The comparison above is between JSON values, where key order may not count. This one fixes the
  // exact text of the reply, including the order of its keys.
  EXPECT_EQ(call("get_lock_state").payload, R"({"has_passphrase":true,"is_locked":true,"lockout_until":null})");
}

// Follows one lockout from start to end: refusals at kNow, lockout until kNow + 300, a look at
// kNow + 100 with 200 seconds left, and the end at exactly kNow + 300.
TEST_F(LockCommands, LockoutWalkWithAPinnedClock) {
  pin_clock(kNow);
  set_up();
  sink_->clear();

  EXPECT_EQ(call("unlock_app", args({{"passphrase", "wrong 1!"}})).payload,
            R"({"success":false,"failed_attempts":1,"lockout_seconds":null})");
  EXPECT_EQ(unlock("wrong 2!").at("failed_attempts"), 2);
  EXPECT_EQ(call("unlock_app", args({{"passphrase", "wrong 3!"}})).payload,
            R"({"success":false,"failed_attempts":3,"lockout_seconds":300})");
  EXPECT_EQ(setting("failed_attempts"), "3");
  EXPECT_EQ(setting("lockout_until"), std::to_string(kNow + 300));
  EXPECT_EQ(ok("get_lock_state").at("lockout_until"), kNow + 300);

  // During the lockout even the right passphrase is refused unchecked, silently.
  sink_->clear();
  // Taken after the three refusals, to show that attempts during the lockout add no audit entry.
  const auto entries_before = audit_rows().size();
  now_ += 100;
  EXPECT_EQ(call("unlock_app", args({{"passphrase", kPassphrase}})).payload,
            R"({"success":false,"failed_attempts":3,"lockout_seconds":200})");
  // The count in the reply must not depend on the row being readable. With text that is no number,
  // and then with no row at all, the answer remains 3.
  set_setting("failed_attempts", "many");
  EXPECT_EQ(unlock(kPassphrase).at("failed_attempts"), 3);
  sql("DELETE FROM settings WHERE key = 'failed_attempts'");
  EXPECT_EQ(unlock(kPassphrase).at("failed_attempts"), 3);
  EXPECT_EQ(audit_rows().size(), entries_before);
  EXPECT_TRUE(sink_->records().empty());
  EXPECT_EQ(ok("check_lock_status"), true);

  // Once it has ended, one call clears it and checks the passphrase.
  now_ += 200;
  // The clock now equals lockout_until, which already counts as ended. The old count is dropped
  // before the passphrase is checked, so this refusal is number 1 and not number 4.
  EXPECT_EQ(call("unlock_app", args({{"passphrase", "wrong 4!"}})).payload,
            R"({"success":false,"failed_attempts":1,"lockout_seconds":null})");
  EXPECT_EQ(setting("lockout_until"), std::nullopt);
  EXPECT_EQ(setting("failed_attempts"), "1");
  const auto records = sink_->records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "keldravine_lib::commands] Lockout expired, reset for new attempts");
  EXPECT_EQ(records[1].level, spdlog::level::warn);
  EXPECT_EQ(records[1].text, "keldravine_lib::commands] Failed unlock attempt");

  // Two refusals and then the right passphrase; the next refusal counts from 1 again.
  EXPECT_EQ(unlock("wrong 5!").at("failed_attempts"), 2);
  EXPECT_EQ(call("unlock_app", args({{"passphrase", kPassphrase}})).payload,
            R"({"success":true,"failed_attempts":0,"lockout_seconds":null})");
  EXPECT_EQ(setting("failed_attempts"), std::nullopt);
  EXPECT_EQ(unlock("wrong 6!").at("failed_attempts"), 1);

  const auto rows = audit_rows();
  // The seven entries are the complete log: set-up wrote none, and neither did the three attempts
  // during the lockout. The numbers run 1, 2, 3, then 1, 2 after the lockout ended, and 1 again
  // after the success.
  const std::vector<AuditRow> expected = {
      {"system", "unlock_failed", "Failed unlock attempt 1"}, {"system", "unlock_failed", "Failed unlock attempt 2"},
      {"system", "unlock_failed", "Failed unlock attempt 3"}, {"system", "unlock_failed", "Failed unlock attempt 1"},
      {"system", "unlock_failed", "Failed unlock attempt 2"}, {"system", "unlock_success", "App unlocked successfully"},
      {"system", "unlock_failed", "Failed unlock attempt 1"},
  };
  EXPECT_EQ(rows, expected);
}

// Covers lockout rows the normal walk does not produce: unreadable text, an end that has already
// passed, and an unlock before anything was loaded.
TEST_F(LockCommands, LockoutStateEdges) {
  pin_clock(kNow);
  set_up();
  // Text that is no number is no lockout, and the row stays.
  set_setting("lockout_until", "soon");
  EXPECT_EQ(unlock(kPassphrase).at("success"), true);
  ok("lock_app");
  // Written a second time so that the check on get_lock_state does not depend on what the
  // successful unlock did with the first row.
  set_setting("lockout_until", "soon");
  EXPECT_TRUE(ok("get_lock_state").at("lockout_until").is_null());
  EXPECT_EQ(setting("lockout_until"), "soon");

  // An ended lockout is removed by get_lock_state.
  set_setting("failed_attempts", "3");
  // One second in the past is enough. get_lock_state then removes both rows, so the old count of 3
  // cannot carry over into the next attempts.
  set_setting("lockout_until", std::to_string(kNow - 1));
  sink_->clear();
  EXPECT_TRUE(ok("get_lock_state").at("lockout_until").is_null());
  EXPECT_EQ(setting("lockout_until"), std::nullopt);
  EXPECT_EQ(setting("failed_attempts"), std::nullopt);
  EXPECT_EQ(sink_->texts(), std::vector<std::string>{"keldravine_lib::commands] Lockout expired, reset failed attempts"});

  // No record in memory: every unlock is refused and counted.
  restart();
  // The passphrase is right, but get_lock_state was not called after restart(), so there is no
  // record to check it against. The count is 1 because the stored count was removed above.
  EXPECT_EQ(unlock(kPassphrase).at("failed_attempts"), 1);
}

// Seeds plain rows between set-up and the first unlock, the only order in which the migration has
// something to encrypt.
TEST_F(LockCommands, FirstUnlockStoresTheKeyInTheKeyringAndEncryptsPlainData) {
  set_up();
  seed_personal_rows(conn());
  release();
  sink_->clear();
  unlock(kPassphrase);

  const auto key = encryption::get_stored_db_key();
  ASSERT_TRUE(key);
  // The key store files the key under the path of the database, and the settings row for it stays
  // absent: the key is not written into the file it protects.
  EXPECT_EQ(keys_.items.at(path()), *key);
  EXPECT_EQ(setting("db_encryption_key"), std::nullopt);
  EXPECT_EQ(setting("app_locked"), "false");
  EXPECT_EQ(setting("pii_migration_done"), "true");
  for (const auto& [name, value] : stored_personal_values(conn())) {
    // Each seeded value is its own name, such as the table and column joined by a dot, so a
    // decrypted value must equal the name it was read under. The tax id is the exception and has
    // its own constant.
    EXPECT_EQ(encryption::decrypt_with_key_hex(*key, value),
              name == "trusts.tax_id" ? std::string(kPlainTaxId) : name);
  }
  release();
  EXPECT_EQ(sink_->texts(), (std::vector<std::string>{
                                "keldravine_lib::commands] App unlocked successfully",
                                "keldravine_lib::commands] Running PII auto-migration...",
                                "keldravine_lib::commands] PII auto-migration completed",
                            }));

  // Later unlocks do not migrate again, unless the flag is not exactly "true".
  sink_->clear();
  unlock(kPassphrase);
  EXPECT_EQ(sink_->texts().size(), 1u);
  set_setting("pii_migration_done", "TRUE");
  unlock(kPassphrase);
  // One message from the unlock before, plus three from this one: unlocked, migration running,
  // migration completed. The second pass meets values that are already encrypted and must still
  // succeed.
  EXPECT_EQ(sink_->texts().size(), 4u);
}

// The trigger makes SQLite abort the update of one table halfway through the migration. The
// completion flag must be written only after all tables are done; set earlier, it would keep the
// next unlock from trying again and leave plain values behind.
TEST_F(LockCommands, MigrationFailureIsTheReplyAndRunsAgainNextTime) {
  set_up();
  seed_personal_rows(conn());
  release();
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON trustees BEGIN SELECT RAISE(ABORT, 'trustees are read-only'); END;");
  EXPECT_EQ(error("unlock_app", args({{"passphrase", kPassphrase}})), "trustees are read-only");
  // The reply is a failure, so the back end stays locked behind the lock screen; the key, as
  // after every lock, stays held.
  EXPECT_EQ(ok("check_lock_status"), true);
  EXPECT_TRUE(encryption::is_unlocked());
  EXPECT_EQ(setting("pii_migration_done"), std::nullopt);
  sql("DROP TRIGGER refuse");
  EXPECT_EQ(unlock(kPassphrase).at("success"), true);
  EXPECT_EQ(setting("pii_migration_done"), "true");
}

// A missing secret service costs only the stored copy of the key. The unlock still succeeds with
// the key in memory, and the failure shows as a warning.
TEST_F(LockCommands, WithoutASecretServiceTheKeyIsNotKeptButUnlockWorks) {
  keys_.answering = false;
  set_up();
  sink_->clear();
  EXPECT_EQ(unlock(kPassphrase).at("success"), true);
  const auto records = sink_->records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[1].level, spdlog::level::warn);
  // rfind with position 0 matches only at the start of the text. The rest is the key store's own
  // error, which is left open here.
  EXPECT_EQ(records[1].text.rfind("keldravine_lib::commands] Could not store the encryption key in the keyring: ", 0),
            0u);
  EXPECT_EQ(setting("db_encryption_key"), std::nullopt);

  // With the lock disabled, a restart finds no stored key: personal data stays closed.
  set_setting("app_lock_enabled", "false");
  restart();
  EXPECT_EQ(ok("get_lock_state").at("is_locked"), false);
  EXPECT_FALSE(encryption::is_unlocked());
}

// With the lock off nobody types a passphrase, so the key has to come from the key store. Three
// ways lead there and each is tried in its own process: get_lock_state, init_lock_state, and
// turning the lock off.
TEST_F(LockCommands, DisabledAppLockLoadsTheStoredKey) {
  set_up_and_unlock();
  const auto key = encryption::get_stored_db_key();
  EXPECT_TRUE(ok("set_app_lock_enabled", args({{"enabled", false}})).is_null());
  EXPECT_EQ(setting("app_lock_enabled"), "false");

  restart();
  EXPECT_EQ(ok("get_lock_state").at("is_locked"), false);
  EXPECT_EQ(encryption::get_stored_db_key(), key);
  EXPECT_EQ(ok("check_lock_status"), false);

  restart();
  sink_->clear();
  EXPECT_EQ(ok("init_lock_state"), false);
  EXPECT_EQ(encryption::get_stored_db_key(), key);
  EXPECT_EQ(sink_->texts(), (std::vector<std::string>{
                                "keldravine_lib::commands] Restored encryption key from settings (app lock disabled)",
                                "keldravine_lib::commands] Lock state initialized: locked=false",
                            }));

  // Disabling in a process that holds no key yet restores it; enabling changes nothing in memory.
  restart();
  // Opens the lock in memory without loading a key. That gives the one state in which
  // set_app_lock_enabled may run and still has a key to fetch.
  encryption::force_unlock();
  sink_->clear();
  ok("set_app_lock_enabled", args({{"enabled", false}}));
  EXPECT_EQ(encryption::get_stored_db_key(), key);
  ok("set_app_lock_enabled", args({{"enabled", true}}));
  EXPECT_EQ(ok("check_lock_status"), false);
  EXPECT_EQ(encryption::get_stored_db_key(), key);
  EXPECT_EQ(sink_->texts(), (std::vector<std::string>{
                                "keldravine_lib::commands] Restored encryption key when disabling app lock",
                                "keldravine_lib::commands] App lock enabled set to: false",
                                "keldravine_lib::commands] App lock enabled set to: true",
                            }));
}

// Builds the older layout by hand, with the key in the settings row and nothing in the key store.
// The row may be deleted only once the key store holds the key; deleted earlier, the sole copy
// would be lost.
TEST_F(LockCommands, AKeyLeftInTheSettingsByAnOlderFileMovesToTheKeyring) {
  set_up_and_unlock();
  const auto key = encryption::get_stored_db_key().value();
  ok("set_app_lock_enabled", args({{"enabled", false}}));
  keys_.items.clear();
  set_setting("db_encryption_key", key);

  // Without a secret service the row is still read, and kept.
  keys_.answering = false;
  restart();
  ok("get_lock_state");
  EXPECT_EQ(encryption::get_stored_db_key(), key);
  EXPECT_EQ(setting("db_encryption_key"), key);

  keys_.answering = true;
  restart();
  ok("get_lock_state");
  EXPECT_EQ(encryption::get_stored_db_key(), key);
  EXPECT_EQ(keys_.items.at(path()), key);
  EXPECT_EQ(setting("db_encryption_key"), std::nullopt);

  // A change never leaves an old key in the row either.
  set_setting("db_encryption_key", key);
  ok("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}}));
  EXPECT_EQ(setting("db_encryption_key"), std::nullopt);
  EXPECT_EQ(keys_.items.at(path()), encryption::get_stored_db_key());
}

// Turning the lock off while locked would be a way round the passphrase, so it is refused and
// writes no row. Turning it on takes nothing away and is allowed in either state.
TEST_F(LockCommands, DisablingTheAppLockNeedsTheAppUnlocked) {
  set_up_and_unlock();
  ok("lock_app");
  EXPECT_EQ(error("set_app_lock_enabled", args({{"enabled", false}})), "App must be unlocked to change the app lock");
  EXPECT_EQ(setting("app_lock_enabled"), std::nullopt);
  EXPECT_TRUE(ok("set_app_lock_enabled", args({{"enabled", true}})).is_null());
}

TEST_F(LockCommands, InitLockStateTable) {
  struct Case {
    std::optional<std::string> enabled, locked;
    bool expected;
  };
  // The result is locked only if the lock is enabled and app_locked is either missing or exactly
  // "true". So "yes" means unlocked, and a stored "true" has no effect once the lock is disabled.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true}, {std::nullopt, "false", false}, {"true", "true", true},
      {"true", "yes", false},             {"false", "true", false},       {"0", std::nullopt, false},
  };
  for (const auto& c : cases) {
    sql("DELETE FROM settings");
    if (c.enabled) set_setting("app_lock_enabled", *c.enabled);
    if (c.locked) set_setting("app_locked", *c.locked);
    EXPECT_EQ(ok("init_lock_state"), c.expected) << c.enabled.value_or("-") << " " << c.locked.value_or("-");
    // Checks that the state in memory was set too, not just the reply, since later commands go by
    // that.
    EXPECT_EQ(ok("check_lock_status"), c.expected);
  }
}

// Locking closes the screens but does not drop the key. It must also leave the count and a running
// lockout alone, or locking the app would be a way to get fresh attempts.
TEST_F(LockCommands, LockKeepsTheKeyTheCountAndTheLockout) {
  pin_clock(kNow);
  set_up_and_unlock();
  unlock("wrong 1!");
  set_setting("lockout_until", std::to_string(kNow + 50));
  sink_->clear();
  EXPECT_TRUE(ok("lock_app").is_null());
  EXPECT_EQ(ok("check_lock_status"), true);
  // Two different states: check_lock_status tells whether the screens are closed, is_unlocked
  // whether a key is held. After lock_app both are true.
  EXPECT_TRUE(encryption::is_unlocked());
  EXPECT_EQ(setting("app_locked"), "true");
  EXPECT_EQ(setting("failed_attempts"), "1");
  EXPECT_EQ(setting("lockout_until"), std::to_string(kNow + 50));
  EXPECT_EQ(sink_->texts(), std::vector<std::string>{"keldravine_lib::commands] App locked"});
}

TEST_F(LockCommands, SetPassphraseRulesAndRepeatedSetUp) {
  // Seven characters, one short of the minimum, but with a digit; the next one is long enough and
  // has none. Each therefore breaks a single rule, and afterwards neither memory nor the file may
  // hold a record.
  EXPECT_EQ(error("set_passphrase", args({{"passphrase", "short1!"}})), "Passphrase must be at least 8 characters");
  EXPECT_EQ(error("set_passphrase", args({{"passphrase", "no digits here!"}})),
            "Passphrase must include at least one number");
  EXPECT_EQ(ok("has_passphrase"), false);
  EXPECT_EQ(setting("passphrase_hash"), std::nullopt);

  sink_->clear();
  set_up();
  EXPECT_EQ(sink_->texts(), std::vector<std::string>{"keldravine_lib::commands] Passphrase set and app locked"});
  EXPECT_EQ(setting("app_locked"), "true");
  const auto first_record = setting("passphrase_hash");
  ASSERT_TRUE(first_record);
  EXPECT_EQ(first_record->size(), 89u);

  // Before the first unlock set-up may be repeated.
  EXPECT_EQ(ok("set_passphrase", args({{"passphrase", kNewPassphrase}})), "Passphrase set successfully");
  const auto second_record = setting("passphrase_hash");
  EXPECT_NE(second_record, first_record);
  EXPECT_EQ(unlock(kPassphrase).at("success"), false);
  EXPECT_EQ(unlock(kNewPassphrase).at("success"), true);

  // After it, the record is kept: in memory and in the file.
  ok("lock_app");
  EXPECT_EQ(error("set_passphrase", args({{"passphrase", kPassphrase}})), "A passphrase is already set");
  EXPECT_EQ(setting("passphrase_hash"), second_record);
  EXPECT_EQ(encryption::snapshot_lock_state().passphrase_hash, second_record);
  // Also in a new process that has loaded nothing yet: the stored key or the migration flag tell.
  restart();
  EXPECT_EQ(error("set_passphrase", args({{"passphrase", kPassphrase}})), "A passphrase is already set");
  // With the item gone and nothing loaded into memory, the migration flag in the file has to be
  // enough for the refusal.
  keys_.items.clear();
  EXPECT_EQ(error("set_passphrase", args({{"passphrase", kPassphrase}})), "A passphrase is already set");
}

TEST_F(LockCommands, AKeyringItemLeftByAnEarlierFileAtThePathDoesNotBlockSetUp) {
  set_up_and_unlock();
  // The user removes the data to start over; the keyring still holds the old file's key.
  database_.reset();
  ASSERT_TRUE(std::filesystem::remove(path()));
  restart();
  ASSERT_EQ(keys_.items.count(path()), 1u);

  EXPECT_EQ(ok("set_passphrase", args({{"passphrase", kNewPassphrase}})), "Passphrase set successfully");
  EXPECT_EQ(keys_.items.count(path()), 0u);  // its key opens nothing in this file
  EXPECT_EQ(ok("get_recovery_codes").size(), 8u);
  EXPECT_EQ(unlock(kNewPassphrase).at("success"), true);
  EXPECT_EQ(keys_.items.at(path()), encryption::get_stored_db_key());
}

// The counterpart to the test above: here too a key store item exists without a passphrase record,
// but the file holds a value only that key can open. The item must survive and set-up must be
// refused.
TEST_F(LockCommands, AFileThatHoldsEncryptedValuesKeepsItsKeyringItemWithoutARecord) {
  set_up_and_unlock();
  const std::string key(*encryption::get_stored_db_key());
  const std::string sealed = *encryption::encrypt_with_key_hex(key, "kept@example.com");
  // The encrypted email is written directly and then both the record and the migration flag are
  // deleted. That leaves the value itself as the only sign in the file that the key is still
  // needed.
  sql("INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t', 'T', 'living', 'c', 'u');"
      "INSERT INTO beneficiaries (id, trust_id, name, email) VALUES ('b', 't', 'B', '" + sealed + "');"
      "DELETE FROM settings WHERE key IN ('passphrase_hash', 'pii_migration_done');");
  restart();
  // Without its key these values could never be read again: no fresh start here.
  EXPECT_EQ(error("set_passphrase", args({{"passphrase", kNewPassphrase}})), "A passphrase is already set");
  EXPECT_EQ(keys_.items.at(path()), key);
}

TEST_F(LockCommands, RecoveryCodesAreIssuedOnceLockedAndRenewedOnlyUnlocked) {
  const auto first = set_up();  // still locked: the set-up batch is issued
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM recovery_codes WHERE consumed = 0"), 8);
  // Spaces around the code, lower case and missing dashes are all forgiven, as a user may type it
  // from paper.
  std::string typed = "  " + first[0] + " ";
  std::transform(typed.begin(), typed.end(), typed.begin(), [](unsigned char c) { return std::tolower(c); });
  std::erase(typed, '-');
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", typed}})), true);
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", typed}})), true);  // checking uses nothing up
  // Puts a space where the first dash was. Spaces are dropped only at the ends, so one inside the
  // code makes it invalid.
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", first[0].substr(0, 4) + " " + first[0].substr(5)}})), false);

  unlock(kPassphrase);
  ok("lock_app");
  EXPECT_EQ(error("get_recovery_codes"), "Recovery codes can only be renewed while unlocked");
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", first[1]}})), true);

  unlock(kPassphrase);
  const auto second = ok("get_recovery_codes").get<std::vector<std::string>>();
  EXPECT_EQ(second.size(), 8u);
  // A new batch replaces the old one completely: all eight earlier codes stop working, although
  // none of them was used.
  for (const auto& code : first) EXPECT_EQ(ok("verify_recovery_code", args({{"code", code}})), false);
  for (const auto& code : second) EXPECT_EQ(ok("verify_recovery_code", args({{"code", code}})), true);

  // A failing insert keeps the batch the user has.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON recovery_codes BEGIN SELECT RAISE(ABORT, 'full'); END;");
  // Replacing a batch has to be all or nothing. If the old codes were removed for good before the
  // new ones were stored, this failure would leave the user with none.
  EXPECT_EQ(error("get_recovery_codes"), "full");
  for (const auto& code : second) EXPECT_EQ(ok("verify_recovery_code", args({{"code", code}})), true);
}

// Goes through the refusals first and then a change made from the locked state, which must
// re-encrypt every value, store the new key and leave the app unlocked.
TEST_F(LockCommands, ChangePassphraseReencryptsAndKeepsTheScreensOpen) {
  set_up();
  seed_personal_rows(conn());
  release();
  unlock(kPassphrase);
  unlock("wrong 1!");

  EXPECT_EQ(error("change_passphrase", args({{"currentPassphrase", "wrong 2!"}, {"newPassphrase", kNewPassphrase}})),
            "Current passphrase is incorrect");
  // One refusal from unlock_app and one from change_passphrase make 2. Both commands share a
  // single count, in memory and in the file.
  EXPECT_EQ(encryption::snapshot_lock_state().failed_attempts, 2u);  // counted as an unlock attempt
  EXPECT_EQ(setting("failed_attempts"), "2");
  EXPECT_EQ(error("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", "weak"}})),
            "Passphrase must be at least 8 characters");
  EXPECT_EQ(error("change_passphrase", args({{"newPassphrase", kNewPassphrase}})),
            "invalid args `currentPassphrase` for command `change_passphrase`: command change_passphrase missing "
            "required key currentPassphrase");

  // Locked again on purpose: the change has to open the app by itself, which the check on
  // check_lock_status below relies on.
  ok("lock_app");
  const auto before = stored_personal_values(conn());
  release();
  sink_->clear();
  EXPECT_EQ(ok("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
            "Passphrase changed successfully");
  EXPECT_EQ(ok("check_lock_status"), false);
  const auto key = encryption::get_stored_db_key().value();
  EXPECT_EQ(keys_.items.at(path()), key);
  const auto after = stored_personal_values(conn());
  release();
  for (const auto& [name, value] : after) {
    // Different stored text alone would not prove a new key, and opening alone would not prove a
    // rewrite, so both are checked for every value.
    EXPECT_NE(value, before.at(name)) << name;
    EXPECT_EQ(encryption::decrypt_with_key_hex(key, value), name == "trusts.tax_id" ? std::string(kPlainTaxId) : name);
  }
  EXPECT_EQ(sink_->texts(),
            std::vector<std::string>{"keldravine_lib::commands] Passphrase changed successfully with data re-encryption"});
  EXPECT_EQ(audit_rows().back(), (AuditRow{"system", "passphrase_change", "Passphrase changed successfully"}));
  EXPECT_EQ(ok("get_recovery_codes").size(), 8u);  // the unlocked screens work at once

  restart();
  ok("get_lock_state");
  EXPECT_EQ(unlock(kPassphrase).at("success"), false);
  EXPECT_EQ(unlock(kNewPassphrase).at("success"), true);
  // Unlocking in a new process must arrive at the same key the change left in memory; any other
  // key could not open the re-encrypted values.
  EXPECT_EQ(encryption::get_stored_db_key(), key);
}

// The old key has to leave the key store before the change is committed. Both commands fail here
// and must leave everything as it was: record, encrypted values, stored key, key in memory and the
// unused code.
TEST_F(LockCommands, AnOldKeyTheKeyringCannotRemoveStopsAChangeOrReset) {
  const auto codes = set_up();
  seed_personal_rows(conn());
  release();
  unlock(kPassphrase);
  const auto old_key = encryption::get_stored_db_key().value();
  const auto record = setting("passphrase_hash");
  const auto before = stored_personal_values(conn());
  release();

  // Committed, the old item would stay behind as the key of the new passphrase (and be loaded
  // at the next start with the app lock disabled).
  keys_.refusing_writes = true;
  EXPECT_EQ(error("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
            "The old encryption key could not be removed from the keyring");
  EXPECT_EQ(error("reset_passphrase_with_recovery", args({{"recoveryCode", codes[0]}, {"newPassphrase", kNewPassphrase}})),
            "The old encryption key could not be removed from the keyring");
  EXPECT_EQ(setting("passphrase_hash"), record);
  EXPECT_EQ(stored_personal_values(conn()), before);
  release();
  EXPECT_EQ(keys_.items.at(path()), old_key);
  EXPECT_EQ(encryption::get_stored_db_key(), old_key);
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", codes[0]}})), true);

  keys_.refusing_writes = false;
  EXPECT_EQ(ok("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
            "Passphrase changed successfully");
  EXPECT_NE(keys_.items.at(path()), old_key);
}

// Resets during a running lockout, which a recovery code is allowed to do, and checks that the
// lockout for typed passphrases remains in force afterwards.
TEST_F(LockCommands, ResetWithARecoveryCode) {
  pin_clock(kNow);
  const auto codes = set_up();
  seed_personal_rows(conn());
  release();
  unlock(kPassphrase);
  ok("lock_app");
  for (int i = 0; i < 3; ++i) unlock("wrong 1!");  // a lockout in force

  EXPECT_EQ(error("reset_passphrase_with_recovery", args({{"recoveryCode", codes[0]}, {"newPassphrase", "seven7!"}})),
            "Passphrase must be at least 8 characters");
  // The new passphrase is judged before the code is used up, so a weak choice does not cost the
  // user a code.
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", codes[0]}})), true);
  EXPECT_EQ(error("reset_passphrase_with_recovery",
                  args({{"recoveryCode", "AAAA-BBBB-CCCC"}, {"newPassphrase", kNewPassphrase}})),
            "Invalid or already used recovery code");

  EXPECT_EQ(ok("reset_passphrase_with_recovery", args({{"recoveryCode", codes[0]}, {"newPassphrase", kNewPassphrase}})),
            "Passphrase reset successfully");
  EXPECT_EQ(ok("check_lock_status"), false);
  EXPECT_EQ(setting("app_locked"), "false");
  EXPECT_EQ(setting("lockout_until"), std::to_string(kNow + 300));  // the lockout stays
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", codes[0]}})), false);
  EXPECT_EQ(error("reset_passphrase_with_recovery", args({{"recoveryCode", codes[0]}, {"newPassphrase", kNewPassphrase}})),
            "Invalid or already used recovery code");
  const auto key = encryption::get_stored_db_key().value();
  EXPECT_EQ(keys_.items.at(path()), key);
  for (const auto& [name, value] : stored_personal_values(conn())) {
    EXPECT_EQ(encryption::decrypt_with_key_hex(key, value), name == "trusts.tax_id" ? std::string(kPlainTaxId) : name);
  }
  release();
  // The new passphrase is right, but the lockout runs until kNow + 300 and attempts before then
  // are refused unchecked. After now_ += 301 the same call succeeds.
  EXPECT_EQ(unlock(kNewPassphrase).at("success"), false);  // still locked out
  now_ += 301;
  EXPECT_EQ(unlock(kNewPassphrase).at("success"), true);
}

// Three cases for codes that carry no key: encrypted data without a key is refused, encrypted data
// with the stored key works, and no encrypted data works without a key.
TEST_F(LockCommands, AnEarlierKindOfCodeWithoutItsKeyRefusesWhenDataIsEncrypted) {
  const auto codes = set_up();
  seed_personal_rows(conn());
  release();
  unlock(kPassphrase);
  // Removes the key from memory. Without this the reset could use the key held since the unlock,
  // and clearing the key store would prove nothing.
  restart();
  const auto kept = keys_.items;
  keys_.items.clear();
  // Codes issued before they carried a sealed recovery key reset with the keyring's key only.
  sql("UPDATE recovery_codes SET key_salt = NULL, key_iterations = NULL, wrapped_recovery_key = NULL;"
      "DELETE FROM settings WHERE key IN ('db_key_under_recovery_key', 'recovery_key_under_db_key')");
  EXPECT_EQ(error("reset_passphrase_with_recovery", args({{"recoveryCode", codes[0]}, {"newPassphrase", kNewPassphrase}})),
            "The encryption key is not available, so a reset would make encrypted data unreadable");
  // The refused reset must not consume the code, which becomes useful again as soon as the key is
  // back.
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", codes[0]}})), true);

  // Where the keyring has the key, such a code keeps working.
  keys_.items = kept;
  restart();
  ok("get_lock_state");
  EXPECT_EQ(ok("reset_passphrase_with_recovery", args({{"recoveryCode", codes[2]}, {"newPassphrase", kNewPassphrase}})),
            "Passphrase reset successfully");
  const auto key = encryption::get_stored_db_key().value();
  for (const auto& [name, value] : stored_personal_values(conn())) {
    EXPECT_EQ(encryption::decrypt_with_key_hex(key, value), name == "trusts.tax_id" ? std::string(kPlainTaxId) : name);
  }
  release();
  keys_.items.clear();

  restart();
  // Every table with personal values is emptied and trust_settings cleared as well, because a
  // single encrypted value left over would bring back the refusal from the first case.
  sql("DELETE FROM beneficiaries; DELETE FROM trustees; DELETE FROM grantor_versions; DELETE FROM grantors; "
      "DELETE FROM representatives; DELETE FROM trust_protectors; DELETE FROM assets; UPDATE trusts SET trust_settings = NULL");
  // Nothing encrypted and no key: the reset replaces passphrase and key and re-encrypts nothing.
  EXPECT_EQ(ok("reset_passphrase_with_recovery", args({{"recoveryCode", codes[1]}, {"newPassphrase", kNewPassphrase}})),
            "Passphrase reset successfully");
  EXPECT_EQ(keys_.items.at(path()), encryption::get_stored_db_key().value());
}

TEST_F(LockCommands, AuditLogListing) {
  set_up();
  ASSERT_TRUE(conn().exec_batch(
      "INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('trust-1', 'T', 'revocable', 'c', 'u')"));
  // Timestamps rise by a tenth of a second per entry, so their order is known: entry-0 is at
  // 09:15:10.000 and entry-104 at 09:15:20.400. The row without details follows at 09:16:00, newer
  // than all of these.
  for (int i = 0; i < 105; ++i) {
    ASSERT_TRUE(conn().execute(
        "INSERT INTO audit_logs (id, trust_id, action, entity_type, entity_id, details, timestamp) VALUES (?, "
        "'trust-1', 'update', 'trust', 'trust-1', ?, ?)",
        {"entry-" + std::to_string(i), "Updated trust: trust-1", "2026-03-01T09:15:" + std::to_string(10 + i / 10) +
                                                                      "." + std::to_string(i % 10) + "00+00:00"}));
  }
  ASSERT_TRUE(conn().exec_batch(
      "INSERT INTO audit_logs VALUES ('null-details', 'trust-1', 'update', 'trust', 'trust-1', NULL, "
      "'2026-03-01T09:16:00+00:00')"));
  release();
  unlock("wrong 1!");  // a system entry, newest of all

  // The newest 100 rows are read; the NULL-details one among them is left out.
  const auto all = ok("get_audit_logs");
  // The 100 rows are the system entry, the row without details and the 98 newest numbered ones,
  // 104 down to 7. Leaving out the one without details makes 99, so index 98 is entry-7.
  ASSERT_EQ(all.size(), 99u);
  EXPECT_EQ(all[0].at("trust_id"), "system");
  EXPECT_EQ(all[0].at("action"), "unlock_failed");
  EXPECT_EQ(all[1].at("id"), "entry-104");
  EXPECT_EQ(all[98].at("id"), "entry-7");
  // Passing null for both arguments must equal leaving them out: all trusts, and a limit of 100.
  EXPECT_EQ(ok("get_audit_logs", args({{"trustId", nullptr}, {"limit", nullptr}})), all);

  const auto trust = ok("get_audit_logs", args({{"trustId", "trust-1"}, {"limit", 1000}}));
  EXPECT_EQ(trust.size(), 105u);  // above the number of entries: all of them
  for (const auto& entry : trust) EXPECT_NE(entry.at("trust_id"), "system");
  EXPECT_EQ(ok("get_audit_logs", args({{"limit", 0}})), json::Value::array());
  EXPECT_EQ(ok("get_audit_logs", args({{"trustId", "no-such-trust"}})), json::Value::array());

  // The limit is applied to the rows before the one without details is dropped. So limit 1 yields
  // nothing and limit 2 yields one entry; the list is not topped up with older rows.
  EXPECT_EQ(call("get_audit_logs", args({{"trustId", "trust-1"}, {"limit", 1}})).payload, "[]");  // the NULL row
  const auto text = call("get_audit_logs", args({{"trustId", "trust-1"}, {"limit", 2}})).payload;
  EXPECT_EQ(text, R"([{"id":"entry-104","trust_id":"trust-1","action":"update","entity_type":"trust","entity_id":"trust-1","details":"Updated trust: trust-1","timestamp":"2026-03-01T09:15:20.400+00:00"}])");

  EXPECT_EQ(error("get_audit_logs", args({{"limit", -1}})),
            "invalid args `limit` for command `get_audit_logs`: invalid value: integer `-1`, expected u32");
  // Both arguments are wrong, and the reply names trustId: arguments are checked in order and the
  // first failure is reported.
  EXPECT_EQ(error("get_audit_logs", args({{"trustId", 5}, {"limit", "x"}})),
            "invalid args `trustId` for command `get_audit_logs`: invalid type: integer `5`, expected a string");
}

TEST_F(LockCommands, ExportRevealFlag) {
  // The flag is a global that outlives a single test, so it is set here to have a known start
  // whatever ran before in the same process.
  commands::EXPORT_REVEAL = false;
  EXPECT_TRUE(ok("set_export_reveal", args({{"reveal", true}})).is_null());
  EXPECT_TRUE(commands::export_reveal());
  EXPECT_TRUE(commands::export_reveal());  // reading does not reset it
  // A missing value, null and the text "false" are all refused rather than read as false. The flag
  // stays true through each, and the log at the end has no message for them.
  for (const auto& bad : {json::Value::object(), args({{"reveal", nullptr}}), args({{"reveal", "false"}})}) {
    EXPECT_EQ(error("set_export_reveal", bad).rfind("invalid args `reveal` for command `set_export_reveal`: ", 0), 0u);
    EXPECT_TRUE(commands::export_reveal());
  }
  ok("set_export_reveal", args({{"reveal", false}}));
  EXPECT_FALSE(commands::export_reveal());
  EXPECT_EQ(sink_->texts(), (std::vector<std::string>{"keldravine_lib::commands] Export reveal set to: true",
                                                      "keldravine_lib::commands] Export reveal set to: false"}));
}

// Every way around the lockout, through the dispatcher with a pinned clock: each row ends in a
// lockout that refuses the right passphrase until it has run its 300 seconds.
TEST_F(LockCommands, TheLockoutHoldsEverywhere) {
  enum class Step { wrong_unlock, wrong_change, lock, load_state, new_process };
  // The steps of a row must hold exactly three wrong attempts, the number that starts a lockout.
  // The other steps sit between or after them and must not change the count.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  using enum Step;
  const Case cases[] = {
      {"three wrong unlocks, then a lock", {wrong_unlock, wrong_unlock, wrong_unlock, lock}},
      {"two wrong unlocks, a reload of the lock state, one more", {wrong_unlock, wrong_unlock, load_state, wrong_unlock}},
      {"two wrong unlocks, a restart, one more", {wrong_unlock, wrong_unlock, new_process, wrong_unlock}},
      {"three wrong current passphrases", {wrong_change, wrong_change, wrong_change}},
      {"mixed, across a lock and a restart", {wrong_unlock, lock, wrong_change, new_process, load_state, wrong_change}},
  };
  pin_clock(kNow);
  set_up_and_unlock();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock keeps running across the rows, which all use the same database. The right
    // passphrase then clears any count, so each row starts from zero.
    now_ += 1000;  // past any earlier row's lockout
    restart();
    ok("get_lock_state");
    ASSERT_EQ(unlock(kPassphrase).at("success"), true);
    ok("lock_app");

    std::uint32_t failures = 0;
    for (const auto step : c.steps) {
      switch (step) {
        case wrong_unlock:
          EXPECT_EQ(unlock("wrong guess 1!").at("failed_attempts"), ++failures);
          break;
        case wrong_change:
          // The refusal that starts the lockout answers with the lockout's own text.
          EXPECT_EQ(error("change_passphrase",
                          args({{"currentPassphrase", "wrong guess 1!"}, {"newPassphrase", kNewPassphrase}})),
                    failures + 1 == 3 ? "Too many failed attempts. Try again in 5:00" : "Current passphrase is incorrect");
          // The error reply of change_passphrase carries no count, so it is read from the settings
          // row, where it must match the one unlock_app reports.
          EXPECT_EQ(setting("failed_attempts"), std::to_string(++failures));
          break;
        case lock: ok("lock_app"); break;
        case load_state: ok("get_lock_state"); break;
        case new_process: restart(); ok("get_lock_state"); break;
      }
    }
    ASSERT_EQ(failures, 3u);
    EXPECT_EQ(call("unlock_app", args({{"passphrase", kPassphrase}})).payload,
              R"({"success":false,"failed_attempts":3,"lockout_seconds":300})");
    EXPECT_EQ(ok("get_lock_state").at("lockout_until"), now_ + 300);
    EXPECT_EQ(error("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
              "Too many failed attempts. Try again in 5:00");
    // 300 - 241 leaves 59 seconds, shown as 0:59 in the text and as 59 in the number.
    now_ += 241;
    EXPECT_EQ(error("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
              "Too many failed attempts. Try again in 0:59");
    EXPECT_EQ(unlock(kPassphrase).at("lockout_seconds"), 59);
    // Neither a lock nor a new process may shorten the lockout: its end is read back from the
    // file, and the right passphrase is still refused.
    ok("lock_app");
    restart();
    ok("get_lock_state");
    EXPECT_EQ(unlock(kPassphrase).at("success"), false);
    // 241 + 59 is exactly 300, the first moment at which the lockout counts as ended.
    now_ += 59;
    EXPECT_EQ(call("unlock_app", args({{"passphrase", kPassphrase}})).payload,
              R"({"success":true,"failed_attempts":0,"lockout_seconds":null})");
    EXPECT_EQ(setting("failed_attempts"), std::nullopt);
    EXPECT_EQ(setting("passphrase_hash").value().size(), 89u);
  }
  // The refused changes changed nothing: the first passphrase still opens.
  ok("lock_app");
  EXPECT_EQ(unlock(kNewPassphrase).at("success"), false);
  EXPECT_EQ(unlock(kPassphrase).at("success"), true);
}

// Only a proven passphrase or a used recovery code resets the count; loading the state in a new
// process does not. Every restart here must continue at 2 instead of starting at 1.
TEST_F(LockCommands, TheCountSurvivesUntilASuccess) {
  pin_clock(kNow);
  const auto codes = set_up_and_unlock();
  unlock("wrong guess 1!");
  restart();
  ok("init_lock_state");
  ok("get_lock_state");
  EXPECT_EQ(unlock("wrong guess 1!").at("failed_attempts"), 2);
  // A change that proves the passphrase starts the count again, as an unlock does.
  EXPECT_EQ(ok("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
            "Passphrase changed successfully");
  EXPECT_EQ(setting("failed_attempts"), std::nullopt);
  EXPECT_EQ(unlock("wrong guess 1!").at("failed_attempts"), 1);
  restart();
  ok("get_lock_state");
  EXPECT_EQ(unlock("wrong guess 1!").at("failed_attempts"), 2);
  // So does a reset by code.
  EXPECT_EQ(ok("reset_passphrase_with_recovery", args({{"recoveryCode", codes[0]}, {"newPassphrase", kPassphrase}})),
            "Passphrase reset successfully");
  EXPECT_EQ(setting("failed_attempts"), std::nullopt);
  EXPECT_EQ(unlock("wrong guess 1!").at("failed_attempts"), 1);
}

// With the lock off, the stored key is the only way to the data at the next start. The command
// must therefore refuse unless the key store really holds the key.
TEST_F(LockCommands, TheAppLockStaysOnWhenTheKeyCannotBeKept) {
  constexpr std::string_view kCannotKeep = "The app lock cannot be turned off without a secret service to keep the key";
  keys_.answering = false;
  set_up_and_unlock();
  EXPECT_EQ(error("set_app_lock_enabled", args({{"enabled", false}})), kCannotKeep);
  EXPECT_EQ(setting("app_lock_enabled"), std::nullopt);
  EXPECT_TRUE(ok("set_app_lock_enabled", args({{"enabled", true}})).is_null());

  // A keyring that answers but cannot write refuses it as well.
  keys_.answering = true;
  keys_.refusing_writes = true;
  EXPECT_EQ(error("set_app_lock_enabled", args({{"enabled", false}})), kCannotKeep);
  // This "true" comes from the earlier call that enabled the lock; the refused call did not
  // overwrite it.
  EXPECT_EQ(setting("app_lock_enabled"), "true");

  // A process past the lock without a key in memory or the keyring cannot keep one either.
  keys_.refusing_writes = false;
  restart();
  ok("get_lock_state");
  encryption::force_unlock();
  EXPECT_EQ(error("set_app_lock_enabled", args({{"enabled", false}})), kCannotKeep);

  // Once the key can be kept, it is, and the next start reads the personal data.
  ASSERT_EQ(unlock(kPassphrase).at("success"), true);
  const auto key = encryption::get_stored_db_key();
  // The unlock has just stored the key, so it is removed again. That way the check below proves
  // that turning the lock off stores the key itself.
  keys_.items.clear();
  EXPECT_TRUE(ok("set_app_lock_enabled", args({{"enabled", false}})).is_null());
  EXPECT_EQ(keys_.items.at(path()), key);
  restart();
  EXPECT_EQ(ok("get_lock_state").at("is_locked"), false);
  EXPECT_EQ(encryption::get_stored_db_key(), key);
}

}  // namespace
}  // namespace keldravine::testing
