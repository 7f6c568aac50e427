// A process killed (SIGKILL) in the middle of a large backup import, or of a passphrase change,
// leaves a database that opens, passes SQLite's integrity check and holds either everything from
// before the command or everything from after it. For the change, the keyring item goes with the
// data: the passphrase that unlocks is the one whose key decrypts, and a stored key is that key.
//
// The killed process is tests/fault/fault_helper.cpp; it dies at a row, at the commit, at a step
// of the keyring, or when this test kills it after part of the time a whole run takes.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/database.hpp"
#include "encryption/key_wrap.hpp"
#include "encryption/keyring.hpp"
#include "encryption/lock_state.hpp"
#include "encryption/pii.hpp"
#include "app/dispatcher.hpp"
#include "base/json.hpp"
#include "recovery/recovery_codes.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace keldravine::testing {
namespace {

struct Outcome {
  bool killed = false;  // by SIGKILL
  int exit_code = -1;
  long rows = -1;       // row changes of a run to the end
  double seconds = 0;   // from "started" to the end, in the wait mode
};

// Runs the helper; with `kill_after`, kills it that long after it reported "started".
Outcome run_helper(const std::vector<std::string>& args, std::optional<double> kill_after = std::nullopt) {
  std::vector<std::string> argv_text{KELDRAVINE_FAULT_HELPER};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);

  // The helper's output; "started" (or the end of the output) wakes the waiting side.
  std::mutex mutex;
  std::condition_variable changed;
  std::string text;
  bool ended = false;
  std::thread reader([&] {
    char buffer[256];
    for (;;) {
      const auto got = ::read(out[0], buffer, sizeof buffer);
      std::lock_guard lock(mutex);
      if (got <= 0) {
        ended = true;
        changed.notify_all();
        break;
      }
      text.append(buffer, static_cast<size_t>(got));
      changed.notify_all();
    }
  });
  std::optional<std::chrono::steady_clock::time_point> started;
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ended || text.find("started\n") != std::string::npos; });
    if (text.find("started\n") != std::string::npos) started = std::chrono::steady_clock::now();
  }
  if (kill_after && started) {
    std::this_thread::sleep_for(std::chrono::duration<double>(*kill_after));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  const auto finished = std::chrono::steady_clock::now();
  reader.join();
  ::close(out[0]);

  Outcome outcome;
  outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (auto at = text.find("rows "); at != std::string::npos) outcome.rows = std::stol(text.substr(at + 5));
  if (started) outcome.seconds = std::chrono::duration<double>(finished - *started).count();
  return outcome;
}

// SQLite's own check of the file, run as the next process to open it would (rolling back a hot
// journal first).
std::string integrity(const std::string& path) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  std::string result;
  sqlite3_exec(
      raw, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "NULL";
        return 0;
      },
      &result, nullptr);
  sqlite3_close(raw);
  return result;
}

// What an import changes: the rows of each table a trust is made of, and the trusts' names.
using Contents = std::map<std::string, std::multiset<std::string>>;

Contents contents(const std::string& path) {
  static constexpr const char* kTables[] = {"trusts",           "beneficiaries", "trustees",  "grantors",
                                            "representatives",  "trust_protectors", "assets", "documents",
                                            "meeting_minutes",  "trust_clause_configs", "asset_beneficiaries"};
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  Contents found;
  for (const char* table : kTables) {
    const std::string column = std::string(table) == "trust_clause_configs"  ? "clauses"
                               : std::string(table) == "asset_beneficiaries" ? "trust_id IS NOT NULL"
                                                                             : "name";
    const std::string sql = "SELECT " + column + " FROM " + table;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    auto& values = found[table];
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      values.insert(text ? text : "NULL");
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(raw);
  return found;
}

class Commands {
 public:
  explicit Commands(const std::string& path) {
    auto opened = db::Database::open(path);
    EXPECT_TRUE(opened) << opened.error();
    database_ = std::move(*opened);
    state_.database = database_.get();
  }

  dispatch::Reply call(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = dispatch::dispatch(state_, dispatch::Call{name, &args});
    return reply ? *reply : dispatch::Reply{false, "no such command"};
  }

  json::Value ok(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.payload;
    auto parsed = json::parse(reply.payload);
    return reply.ok && parsed ? *parsed : json::Value();
  }

  std::string add_trust(const std::string& name) {
    return ok("create_trust", {{"name", name}, {"trustType", "living"}}).value("id", "");
  }

  void add_people(const std::string& trust_id, int count) {
    static const char* kTypes[] = {"beneficiary", "trustee", "grantor", "representative", "trust_protector", "asset"};
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      ok("create_entity", {{"entityType", kTypes[i % 6]},
                           {"trustId", trust_id},
                           {"name", std::string(kTypes[i % 6]) + " " + n},
                           {"data", {{"address", n + " Long Road"}, {"city", "Springfield"}, {"email", n + "@example.com"},
                                     {"phone", "555-" + n}, {"account_number", "ACCT-" + n}, {"type", "bank_account"}}}});
    }
  }

  void close() { database_.reset(); }

 private:
  std::unique_ptr<db::Database> database_;
  dispatch::State state_;
};

// ---------------------------------------------------------------------------------------------

TEST(KilledImport, LeavesTheDatabaseAsBeforeOrAsAfter) {
  TempDir dir;
  const auto backup = dir.file("backup.json");
  {
    Commands source(dir.file("source.db"));
    for (int t = 0; t < 150; ++t) {
      const auto trust = source.add_trust("Imported " + std::to_string(t));
      source.ok("update_trust", {{"id", trust}, {"effectiveDate", "2026-01-01"}});
      source.add_people(trust, 20);
    }
    encryption::set_lock_state(false);  // the exports run only for an app in use
    source.ok("export_full_backup", {{"outputPath", backup}});
  }
  const auto base = dir.file("base.db");
  {
    Commands target(base);
    const auto trust = target.add_trust("Existing");
    target.add_people(trust, 4);
  }
  const auto before = contents(base);

  // A whole run: what "after" holds, how many rows it writes and how long it takes.
  const auto whole = dir.file("whole.db");
  std::filesystem::copy_file(base, whole);
  const auto reference = run_helper({"import", whole, backup, "wait"});
  ASSERT_EQ(reference.exit_code, 0);
  ASSERT_GT(reference.rows, 3000);
  const auto after = contents(whole);
  ASSERT_NE(before, after);
  ASSERT_EQ(after.at("trusts").size(), before.at("trusts").size() + 150);

  struct Case {
    std::string kill;
    std::optional<double> fraction;  // of the whole run's time, for a kill from outside
    bool must_be_before;
  };
  const std::vector<Case> cases = {
      {"row:1", {}, true},
      {"row:" + std::to_string(reference.rows / 2), {}, true},
      {"row:" + std::to_string(reference.rows - 1), {}, false},
      {"commit", {}, true},
      {"wait", 0.3, false},
      {"wait", 0.7, false},
      {"wait", 0.95, false},
  };
  int index = 0;
  int killed_from_outside = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kill + (c.fraction ? " at " + std::to_string(*c.fraction) : std::string()));
    const auto path = dir.file("case-" + std::to_string(index++) + ".db");
    std::filesystem::copy_file(base, path);
    const auto outcome = run_helper({"import", path, backup, c.kill},
                                    c.fraction ? std::optional<double>(*c.fraction * reference.seconds) : std::nullopt);
    if (!c.fraction) EXPECT_TRUE(outcome.killed);
    if (c.fraction && outcome.killed) ++killed_from_outside;
    EXPECT_EQ(integrity(path), "ok");
    const auto found = contents(path);
    if (c.must_be_before) {
      EXPECT_EQ(found, before);
    } else {
      EXPECT_TRUE(found == before || found == after) << found.at("trusts").size() << " trusts";
    }
  }
  // A kill from outside landed while the command ran, not after it.
  EXPECT_GE(killed_from_outside, 1);
}

// ---------------------------------------------------------------------------------------------

constexpr const char* kOld = "Old passphrase 1!";
constexpr const char* kNew = "New passphrase 2!";

// Every personal value of the trust as get_entities answers it, by entity name and field.
std::map<std::string, std::string> personal_values(Commands& commands, const std::string& trust_id) {
  std::map<std::string, std::string> values;
  const auto entities = commands.ok("get_entities", {{"trustId", trust_id}});
  const std::pair<const char*, const char*> lists[] = {{"beneficiaries", "beneficiary"}, {"trustees", "trustee"},
                                                       {"grantors", "grantor"},         {"representatives", "representative"},
                                                       {"trust_protectors", "trust_protector"}, {"assets", "asset"}};
  for (const auto& [list, type] : lists) {
    for (const auto& entity : entities.value(list, json::Value::array())) {
      for (auto field : encryption::pii_fields_for(type)) {
        auto value = entity.find(field);
        if (value != entity.end() && value->is_string()) {
          values[entity["name"].get<std::string>() + "." + std::string(field)] = value->get<std::string>();
        }
      }
    }
  }
  values["tax id"] = commands.ok("get_trust_tax_id", {{"trustId", trust_id}}).dump();
  return values;
}

struct Unlocked {
  std::string passphrase;  // empty: neither unlocks
  std::optional<std::string> stored_key;
  std::optional<std::string> held_key;
  std::map<std::string, std::string> values;
  // The key the file's wrap holds, opened with the passphrase that unlocks.
  std::optional<std::string> wrapped_key;
};

// The text of a settings row of the file, read as it was left.
std::optional<std::string> stored_setting(const std::string& path, const char* key) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(raw, "SELECT value FROM settings WHERE key = ?", -1, &stmt, nullptr), SQLITE_OK);
  sqlite3_bind_text(stmt, 1, key, -1, SQLITE_TRANSIENT);
  std::optional<std::string> value;
  if (sqlite3_step(stmt) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
  return value;
}

// As a new process would: the keyring item as it was left, then the lock state from the file,
// then the old passphrase, and the new one when the old is refused.
Unlocked unlock_again(const std::string& path, const std::string& trust_id) {
  encryption::reset_lock_state_for_tests();
  Unlocked result;
  result.stored_key = encryption::load_stored_db_key(path);
  const auto wrap_text = stored_setting(path, "db_key_under_passphrase");
  Commands commands(path);
  commands.ok("init_lock_state");
  for (const char* passphrase : {kOld, kNew}) {
    if (commands.ok("unlock_app", {{"passphrase", passphrase}}).value("success", false)) {
      result.passphrase = passphrase;
      break;
    }
  }
  result.held_key = encryption::snapshot_lock_state().db_key;
  if (wrap_text && !result.passphrase.empty()) {
    if (auto wrap = encryption::passphrase_wrap_from(json::Value::parse(*wrap_text))) {
      if (auto key = encryption::open_key_under_passphrase(result.passphrase, *wrap)) result.wrapped_key = std::string(key->view());
    }
  }
  if (!result.passphrase.empty()) result.values = personal_values(commands, trust_id);
  encryption::reset_lock_state_for_tests();
  return result;
}

TEST(KilledPassphraseChange, LeavesTheOldOrTheNewPassphraseUnlockingAndDecrypting) {
  TempDir dir;
  const auto base = dir.file("base.db");
  std::string trust_id;
  std::map<std::string, std::string> plain;
  {
    encryption::reset_lock_state_for_tests();
    Commands commands(base);
    commands.ok("init_lock_state");
    commands.ok("set_passphrase", {{"passphrase", kOld}});
    ASSERT_TRUE(commands.ok("unlock_app", {{"passphrase", kOld}}).value("success", false));
    trust_id = commands.add_trust("Encrypted");
    commands.add_people(trust_id, 240);
    commands.ok("set_trust_tax_id", {{"trustId", trust_id}, {"taxId", "12-3456789"}});
    plain = personal_values(commands, trust_id);
    commands.close();
    encryption::reset_lock_state_for_tests();
  }
  ASSERT_GT(plain.size(), 800u);
  ASSERT_EQ(plain.at("beneficiary 0.address"), "0 Long Road");

  // A whole change: the new passphrase unlocks, the keyring holds its key, the values read back.
  const auto whole = dir.file("whole.db");
  std::filesystem::copy_file(base, whole);
  const auto reference = run_helper({"change", whole, kOld, kNew, "wait"});
  ASSERT_EQ(reference.exit_code, 0);
  ASSERT_GT(reference.rows, 200);
  const auto changed = unlock_again(whole, trust_id);
  ASSERT_EQ(changed.passphrase, kNew);
  ASSERT_TRUE(changed.stored_key);
  EXPECT_EQ(changed.stored_key, changed.held_key);
  EXPECT_EQ(changed.wrapped_key, changed.held_key);
  EXPECT_EQ(changed.values, plain);

  struct Case {
    std::string kill;
    std::optional<double> fraction;
    std::string must_unlock;  // empty: either passphrase
  };
  const std::vector<Case> cases = {
      {"row:1", {}, kOld},
      {"row:" + std::to_string(reference.rows / 2), {}, kOld},
      {"keyring-clear", {}, kOld},
      {"commit", {}, kOld},
      {"keyring-store", {}, kNew},
      // The two passphrase hashes take most of the time; the transaction comes last.
      {"wait", 0.5, ""},
      {"wait", 0.85, ""},
      {"wait", 0.95, ""},
      {"wait", 0.99, ""},
  };
  int index = 0;
  int killed_from_outside = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kill + (c.fraction ? " at " + std::to_string(*c.fraction) : std::string()));
    const auto path = dir.file("case-" + std::to_string(index++) + ".db");
    std::filesystem::copy_file(base, path);
    const auto outcome = run_helper({"change", path, kOld, kNew, c.kill},
                                    c.fraction ? std::optional<double>(*c.fraction * reference.seconds) : std::nullopt);
    if (!c.fraction) EXPECT_TRUE(outcome.killed);
    if (c.fraction && outcome.killed) ++killed_from_outside;
    EXPECT_EQ(integrity(path), "ok");
    const auto unlocked = unlock_again(path, trust_id);
    ASSERT_FALSE(unlocked.passphrase.empty()) << "neither passphrase unlocks";
    if (!c.must_unlock.empty()) EXPECT_EQ(unlocked.passphrase, c.must_unlock);
    // A key left in the keyring is the key of the passphrase that unlocks, never the other one.
    if (unlocked.stored_key) EXPECT_EQ(unlocked.stored_key, unlocked.held_key);
    // The key sealed under the passphrase changed with it, in the same transaction.
    EXPECT_EQ(unlocked.wrapped_key, unlocked.held_key);
    EXPECT_EQ(unlocked.values, plain);
  }
  EXPECT_GE(killed_from_outside, 1);
}

// Whether the code is still unused in the file.
bool code_unused(const std::string& path, const std::string& code) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(raw, "SELECT consumed FROM recovery_codes WHERE hash = ?", -1, &stmt, nullptr), SQLITE_OK);
  const std::string hash = recovery::hash_recovery_code(code);
  sqlite3_bind_text(stmt, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
  const bool unused = sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) == 0;
  sqlite3_finalize(stmt);
  sqlite3_close(raw);
  return unused;
}

// A forgotten passphrase reset with a code, killed at each step: the old passphrase or the new
// one opens every value, and the code is spent exactly when the new one does. The killed process
// has no keyring item for its file, so the old key can only come from the code.
TEST(KilledRecoveryReset, LeavesTheOldOrTheNewPassphraseAndSpendsTheCodeOnlyWithTheNew) {
  TempDir dir;
  const auto base = dir.file("base.db");
  std::string trust_id;
  std::string code;
  std::map<std::string, std::string> plain;
  {
    encryption::reset_lock_state_for_tests();
    Commands commands(base);
    commands.ok("get_lock_state");
    commands.ok("set_passphrase", {{"passphrase", kOld}});
    const auto codes = commands.ok("get_recovery_codes");
    ASSERT_EQ(codes.size(), 8u);
    code = codes[2].get<std::string>();
    ASSERT_TRUE(commands.ok("unlock_app", {{"passphrase", kOld}}).value("success", false));
    trust_id = commands.add_trust("Encrypted");
    commands.add_people(trust_id, 240);
    commands.ok("set_trust_tax_id", {{"trustId", trust_id}, {"taxId", "12-3456789"}});
    plain = personal_values(commands, trust_id);
    commands.close();
    encryption::reset_lock_state_for_tests();
  }
  ASSERT_GT(plain.size(), 800u);

  const auto whole = dir.file("whole.db");
  std::filesystem::copy_file(base, whole);
  const auto reference = run_helper({"reset", whole, code, kNew, "wait"});
  ASSERT_EQ(reference.exit_code, 0);
  ASSERT_GT(reference.rows, 200);
  const auto reset = unlock_again(whole, trust_id);
  ASSERT_EQ(reset.passphrase, kNew);
  EXPECT_EQ(reset.values, plain);
  EXPECT_FALSE(code_unused(whole, code));

  struct Case {
    std::string kill;
    std::optional<double> fraction;
    std::string must_unlock;  // empty: either passphrase
  };
  const std::vector<Case> cases = {
      {"row:1", {}, kOld},  // the code's own row
      {"row:2", {}, kOld},
      {"row:" + std::to_string(reference.rows / 2), {}, kOld},
      {"row:" + std::to_string(reference.rows - 1), {}, kOld},
      {"keyring-clear", {}, kOld},
      {"commit", {}, kOld},
      {"keyring-store", {}, kNew},
      {"wait", 0.3, ""},
      {"wait", 0.6, ""},
      {"wait", 0.85, ""},
      {"wait", 0.95, ""},
  };
  int index = 0;
  int killed_from_outside = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kill + (c.fraction ? " at " + std::to_string(*c.fraction) : std::string()));
    const auto path = dir.file("reset-" + std::to_string(index++) + ".db");
    std::filesystem::copy_file(base, path);
    const auto outcome = run_helper({"reset", path, code, kNew, c.kill},
                                    c.fraction ? std::optional<double>(*c.fraction * reference.seconds) : std::nullopt);
    if (!c.fraction) EXPECT_TRUE(outcome.killed);
    if (c.fraction && outcome.killed) ++killed_from_outside;
    EXPECT_EQ(integrity(path), "ok");
    const bool unused = code_unused(path, code);
    const auto unlocked = unlock_again(path, trust_id);
    ASSERT_FALSE(unlocked.passphrase.empty()) << "neither passphrase unlocks";
    if (!c.must_unlock.empty()) EXPECT_EQ(unlocked.passphrase, c.must_unlock);
    EXPECT_EQ(unused, unlocked.passphrase == kOld);
    if (unlocked.stored_key) EXPECT_EQ(unlocked.stored_key, unlocked.held_key);
    EXPECT_EQ(unlocked.values, plain);
  }
  EXPECT_GE(killed_from_outside, 1);
}

}  // namespace
}  // namespace keldravine::testing
