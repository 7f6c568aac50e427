// The lock and passphrase walk through the dispatcher against a real secret service: these tests
// run inside tests/support/with_keyring (a private D-Bus session with its own gnome-keyring).

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/security_support.hpp"
#include "encryption/encryption.hpp"
#include "store/personal_rows.hpp"

// Runs the lock and passphrase commands one after another and checks that the key in the secret
// service, the key in memory and the values in the database file agree at each stage. Each test
// starts from one helper that sets a passphrase, fetches recovery codes, seeds plain rows and
// unlocks. Failures are forced with SQL triggers that abort part of a re-encryption, and a
// snapshot taken beforehand is compared with the state left behind. A new process is played by
// clearing the state in memory and reopening the same file, while the keyring keeps its items.
extern char** environ;

namespace keldravine::testing {
namespace {

constexpr std::string_view kPassphrase = "first pass 1!";
constexpr std::string_view kNewPassphrase = "second pass 2!";
constexpr std::string_view kEntityEmail = "walk.through@example.org";

// Runs a program with the given arguments (no shell) and answers its standard output.
std::string run_and_capture(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> args;
  // posix_spawnp takes an array of char* that ends in a null pointer. The pointers refer to the
  // strings in argv, which stay alive until the call returns.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write end before it reads. With a copy still open here, read would not
  // report end of file and the loop below would wait for ever.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    throw std::runtime_error("could not start " + argv[0]);
  }
  std::string out;
  char buffer[4096];
  // Drains the pipe before waitpid, since a child with more output than the pipe can hold would
  // otherwise block while the parent waits for it to end.
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

class KeyringWalk : public SecurityCommands {
 protected:
  KeyringWalk() : SecurityCommands(/*real_keyring=*/true) {}

  void SetUp() override {
    SecurityCommands::SetUp();
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run inside tests/support/with_keyring";
  }

  // What the secret service holds for this file, asked with the item's own attributes.
  std::optional<std::string> keyring_item(const std::string& database_path) {
    // Asks the key store directly and not through a command, so the key held in memory cannot
    // colour the answer. A failed load fails the test, while a missing item is a plain nullopt.
    auto loaded = encryption::secret_service_key_store().load(database_path);
    EXPECT_TRUE(loaded) << loaded.error();
    return loaded ? *loaded : std::nullopt;
  }

  // What a failed change has to leave alone, in the file, the keyring and memory. The personal
  // values are the stored texts, so a re-encryption under a new key would show even though the
  // clear text is the same.
  struct Snapshot {
    std::optional<std::string> record, keyring, app_locked;
    encryption::AppLockState memory;
    std::map<std::string, std::string> values;
    std::int64_t unused_codes;
  };
  Snapshot snapshot() {
    // Braced initialisation runs from left to right, so conn() comes last, after both setting()
    // calls have released their hold. The code count takes the connection itself and is filled in
    // afterwards.
    Snapshot s{setting("passphrase_hash"), keyring_item(path()), setting("app_locked"),
               encryption::snapshot_lock_state(), stored_personal_values(conn()), 0};
    release();
    s.unused_codes = count("SELECT COUNT(*) FROM recovery_codes WHERE consumed = 0");
    return s;
  }
  // Of the state in memory, the record, the key and the lock flag are compared; the count of
  // failed attempts is not.
  void expect_same(const Snapshot& before) {
    const auto now = snapshot();
    EXPECT_EQ(now.record, before.record);
    EXPECT_EQ(now.keyring, before.keyring);
    EXPECT_EQ(now.app_locked, before.app_locked);
    EXPECT_EQ(now.memory.passphrase_hash, before.memory.passphrase_hash);
    EXPECT_EQ(now.memory.db_key, before.memory.db_key);
    EXPECT_EQ(now.memory.is_locked, before.memory.is_locked);
    EXPECT_EQ(now.values, before.values);
    EXPECT_EQ(now.unused_codes, before.unused_codes);
  }

  // The rows are seeded before the first unlock because that unlock encrypts the plain values it
  // finds. The codes are fetched while the app is still locked, which is allowed for the first
  // batch.
  std::vector<std::string> set_up_unlock_with_data() {
    EXPECT_EQ(ok("set_passphrase", args({{"passphrase", kPassphrase}})), "Passphrase set successfully");
    auto codes = ok("get_recovery_codes").get<std::vector<std::string>>();
    seed_personal_rows(conn());
    release();
    EXPECT_EQ(ok("unlock_app", args({{"passphrase", kPassphrase}})).at("success"), true);
    return codes;
  }
};

TEST_F(KeyringWalk, SetUpUnlockLockResetAndTheFileHoldsNothingInClear) {
  const auto codes = set_up_unlock_with_data();
  ASSERT_EQ(codes.size(), 8u);

  // The key is in the keyring under this file's path, and only there.
  const auto key = encryption::get_stored_db_key();
  ASSERT_TRUE(key);
  EXPECT_EQ(keyring_item(path()), key);
  EXPECT_EQ(keyring_item(dir_.file("other.db")), std::nullopt);
  EXPECT_EQ(setting("db_encryption_key"), std::nullopt);
  {
    // The item's attributes as another program would ask for them.
    const std::string absolute = std::filesystem::absolute(path()).lexically_normal().string();
    // SECRET_SCHEMA_DONT_MATCH_NAME leaves the schema's name out of the search, so the three
    // attributes alone decide whether the item is found.
    static const SecretSchema loose = {"any", SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
    GError* error = nullptr;
    // The attribute pairs end with nullptr. A lookup that finds nothing returns null without
    // setting an error, so both results are checked.
    gchar* secret = secret_password_lookup_sync(&loose, nullptr, &error, "application", "com.keldravine.desktop",
                                                "key", "db_encryption_key", "database", absolute.c_str(), nullptr);
    ASSERT_EQ(error, nullptr);
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(std::string(secret), *key);
    secret_password_free(secret);
  }

  // A personal field written after the unlock is stored encrypted (the raw row).
  const auto trust = ok("create_trust", args({{"name", "Walk Trust"}, {"trustType", "revocable"}}));
  const std::string trust_id = trust.at("id");
  const std::string beneficiary_id =
      ok("create_entity", args({{"entityType", "beneficiary"}, {"trustId", trust_id}, {"name", "Walker"},
                                {"data", {{"name", "Walker"}, {"email", kEntityEmail}}}}));
  // Read by SQL because get_entities answers the value decrypted, as the check after the reset
  // shows.
  auto raw_email = conn().query_row("SELECT email FROM beneficiaries WHERE id = ?", {beneficiary_id},
                                    [](const db::Row& row) { return row.text(0); });
  release();
  ASSERT_TRUE(raw_email) << raw_email.error();
  EXPECT_TRUE(encryption::is_encrypted_data(*raw_email));
  EXPECT_EQ(encryption::decrypt_with_key_hex(*key, *raw_email), kEntityEmail);

  // Locked, set-up cannot be repeated and codes cannot be renewed.
  EXPECT_TRUE(ok("lock_app").is_null());
  EXPECT_EQ(error("set_passphrase", args({{"passphrase", kNewPassphrase}})), "A passphrase is already set");
  EXPECT_EQ(error("get_recovery_codes"), "Recovery codes can only be renewed while unlocked");

  // A forgotten passphrase, in a new process: the reset takes the key from the keyring.
  restart();
  ok("get_lock_state");
  EXPECT_EQ(ok("reset_passphrase_with_recovery", args({{"recoveryCode", codes[3]}, {"newPassphrase", kNewPassphrase}})),
            "Passphrase reset successfully");
  const auto new_key = encryption::get_stored_db_key();
  ASSERT_TRUE(new_key);
  EXPECT_NE(new_key, key);
  EXPECT_EQ(keyring_item(path()), new_key);
  for (const auto& [name, value] : stored_personal_values(conn())) {
    EXPECT_EQ(encryption::decrypt_with_key_hex(*new_key, value),
              name == "trusts.tax_id" ? std::string(kPlainTaxId) : name);
  }
  release();
  const auto entities = ok("get_entities", args({{"trustId", trust_id}}));
  // The address below was written by a command under the old key, so reading it back shows that
  // the reset re-encrypts such rows as well as the seeded ones.
  ASSERT_EQ(entities.at("beneficiaries").size(), 1u);
  EXPECT_EQ(entities.at("beneficiaries")[0].at("email"), kEntityEmail);

  // Nothing secret in the file: no key, no personal value, no passphrase.
  held_.reset();
  database_.reset();
  const std::string dump = run_and_capture({"sqlite3", path(), ".dump"});
  // Guards the searches below: in an empty dump no secret would be found either.
  ASSERT_NE(dump.find("CREATE TABLE"), std::string::npos);
  std::vector<std::string> secrets = {std::string(*key), std::string(*new_key), std::string(kPassphrase), std::string(kNewPassphrase),
                                      std::string(kEntityEmail), std::string(kPlainTaxId)};
  for (const auto& table : encryption::PERSONAL_COLUMNS) {
    for (const auto column : table.columns) secrets.push_back(plain_value(table.table, column));
  }
  for (const auto& secret : secrets) EXPECT_EQ(dump.find(secret), std::string::npos) << secret;
  EXPECT_EQ(dump.find("db_encryption_key"), std::string::npos);
}

TEST_F(KeyringWalk, AChangeThatFailsPartWayLeavesEverythingAsBefore) {
  set_up_unlock_with_data();
  ok("lock_app");
  const auto before = snapshot();
  // Two missing items would compare as equal, so the item has to exist for the comparison to mean
  // something.
  ASSERT_TRUE(before.keyring);

  // Beneficiaries come first and are rewritten; trustees then refuse.
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON trustees BEGIN SELECT RAISE(ABORT, 'trustees are read-only'); END;");
  EXPECT_EQ(error("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
            "trustees are read-only");
  expect_same(before);

  // Old passphrase still opens everything; the new one does not.
  sql("DROP TRIGGER refuse");
  restart();
  ok("get_lock_state");
  // One wrong attempt is below the three that start a lockout, so the right passphrase is still
  // accepted on the next line.
  EXPECT_EQ(ok("unlock_app", args({{"passphrase", kNewPassphrase}})).at("success"), false);
  EXPECT_EQ(ok("unlock_app", args({{"passphrase", kPassphrase}})).at("success"), true);
  EXPECT_EQ(encryption::get_stored_db_key(), before.memory.db_key);

  // Without the trigger the change goes through and the keyring item follows.
  EXPECT_EQ(ok("change_passphrase", args({{"currentPassphrase", kPassphrase}, {"newPassphrase", kNewPassphrase}})),
            "Passphrase changed successfully");
  EXPECT_EQ(keyring_item(path()), encryption::get_stored_db_key());
  EXPECT_NE(keyring_item(path()), before.keyring);
}

TEST_F(KeyringWalk, AResetThatFailsPartWayKeepsTheCodeAndTheKey) {
  const auto codes = set_up_unlock_with_data();
  restart();
  ok("get_lock_state");
  // Taken after get_lock_state has loaded the record, so that the load itself does not show up as
  // a difference.
  const auto before = snapshot();
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON assets BEGIN SELECT RAISE(ABORT, 'assets are read-only'); END;");
  EXPECT_EQ(error("reset_passphrase_with_recovery", args({{"recoveryCode", codes[0]}, {"newPassphrase", kNewPassphrase}})),
            "assets are read-only");
  expect_same(before);
  EXPECT_EQ(ok("verify_recovery_code", args({{"code", codes[0]}})), true);
}

TEST_F(KeyringWalk, DisabledAppLockReadsTheKeyBackFromTheKeyring) {
  set_up_unlock_with_data();
  const auto key = encryption::get_stored_db_key();
  ok("set_app_lock_enabled", args({{"enabled", false}}));
  restart();
  // No unlock is made in this process: with the lock disabled, get_lock_state itself loads the
  // key.
  EXPECT_EQ(ok("get_lock_state").at("is_locked"), false);
  EXPECT_EQ(encryption::get_stored_db_key(), key);

  // Another database file has an item of its own (none yet).
  const std::string other = dir_.file("other.db");
  EXPECT_EQ(keyring_item(other), std::nullopt);
  ASSERT_TRUE(encryption::secret_service_key_store().store(other, std::string(64, 'e')));
  EXPECT_EQ(keyring_item(other), std::string(64, 'e'));
  EXPECT_EQ(keyring_item(path()), key);
  ASSERT_TRUE(encryption::secret_service_key_store().clear(other));
  EXPECT_EQ(keyring_item(other), std::nullopt);
  EXPECT_TRUE(encryption::secret_service_key_store().clear(other));  // nothing to remove is fine
}

}  // namespace
}  // namespace keldravine::testing
