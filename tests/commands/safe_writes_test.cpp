// Writes that never destroy data and inputs that never crash, through the dispatcher on a real
// database file: each case checks that nothing was lost afterwards (the old file's bytes, the
// database's integrity_check, and later commands still answering).

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/export_reveal.hpp"
#include "app/page_bridge.hpp"
#include "support/command_fixture.hpp"

namespace keldravine {
namespace {

namespace fs = std::filesystem;
using json::Value;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SafeWrites : public testing::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    lift_lock();
    trust_ = create_trust("Oak Trust");
    create_entity("beneficiary", trust_, "Ana", {{"email", "ana@example.com"}});
    create_entity("asset", trust_, "House", {{"type", "real_estate"}, {"value", 250000}});
  }
  void TearDown() override {
    commands::EXPORT_REVEAL = false;
    CommandFixture::TearDown();
  }

  // Nothing lost: the file is sound and commands still answer with the rows of before.
  void expect_database_intact() {
    EXPECT_EQ(row("PRAGMA integrity_check")["integrity_check"], "ok");
    auto trusts = ok("get_trusts");
    ASSERT_TRUE(trusts.is_array());
    ASSERT_EQ(trusts.size(), 1u);
    EXPECT_EQ(trusts[0]["id"], trust_);
    EXPECT_EQ(ok("get_entities", {{"trustId", trust_}})["beneficiaries"].size(), 1u);
    EXPECT_EQ(ok("ping"), "pong");
  }

  // A key held and the application not locked: every export may run.
  void unlock() {
    hold_key();
    lift_lock();
  }

  std::string db_path() const { return dir().file("keldravine.db"); }

  // Every command that writes a file, with the output path as its argument.
  std::vector<std::pair<std::string, Value>> file_exports(const std::string& output) const {
    return {
        {"export_terms_pdf", {{"trustId", trust_}, {"outputPath", output}, {"includeAssets", true}}},
        {"export_terms_docx", {{"trustId", trust_}, {"outputPath", output}}},
        {"export_terms_json_to_file", {{"trustId", trust_}, {"outputPath", output}}},
        {"export_certificate_pdf", {{"trustId", trust_}, {"outputPath", output}}},
        {"export_full_backup", {{"outputPath", output}}},
        {"export_unencrypted_backup", {{"outputPath", output}}},
    };
  }

  std::string trust_;
};

TEST_F(SafeWrites, NoExportWritesOverTheOpenDatabaseOrItsCompanions) {
  unlock();
  exec("PRAGMA journal_mode = WAL");  // so that -wal and -shm exist while the database is open
  create_entity("trustee", trust_, "Sam", Value::object());
  ASSERT_TRUE(fs::exists(db_path() + "-wal"));
  fs::create_symlink(db_path(), dir().file("link-to-db"));
  fs::create_hard_link(db_path(), dir().file("hard-link-to-db"));
  fs::create_symlink(db_path() + "-journal", dir().file("link-to-journal"));  // dangling: no journal yet
  const std::string before = read_file(db_path());

  const std::string via_dots = (dir().path() / "sub" / ".." / "keldravine.db").string();
  fs::create_directory(dir().path() / "sub");
  for (const auto& target : {db_path(), db_path() + "-wal", db_path() + "-shm", db_path() + "-journal",
                             dir().file("link-to-db"), dir().file("hard-link-to-db"), dir().file("link-to-journal"),
                             via_dots}) {
    for (const auto& [command, args] : file_exports(target)) {
      EXPECT_EQ(error(command, args), "Refusing to overwrite the application's database") << command << " " << target;
    }
  }
  EXPECT_FALSE(fs::exists(db_path() + "-journal"));
  EXPECT_FALSE(fs::exists(dir().path() / "documents"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'export'"), 0);
  EXPECT_EQ(read_file(db_path()).size(), before.size());
  expect_database_intact();

  // A file beside the database is fine.
  EXPECT_TRUE(call("export_full_backup", {{"outputPath", dir().file("keldravine.db.json")}}).ok);
}

// A file system with almost no room left: a 64 KiB tmpfs where this process may mount one (in a
// mount namespace of its own), otherwise a file-size limit on this process.
class FullDisk {
 public:
  explicit FullDisk(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    if (::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0) {
      mounted_ = true;
    }
  }
  ~FullDisk() {
    lift();
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }

  // After the old file is written: fills what is left, or limits the size of any file written.
  void fill() {
    if (mounted_) {
      std::ofstream filler(folder_ / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size())) {
      }
      return;
    }
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing the process
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit limit = saved_;
    limit.rlim_cur = 512;  // below the smallest export here (the terms JSON, about 2 KB)
    ::setrlimit(RLIMIT_FSIZE, &limit);
    limited_ = true;
  }
  void lift() {
    if (limited_) ::setrlimit(RLIMIT_FSIZE, &saved_);
    limited_ = false;
  }
  bool mounted() const { return mounted_; }
  std::string error_text() const {
    return mounted_ ? "No space left on device (os error 28)" : "File too large (os error 27)";
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
  bool limited_ = false;
  struct rlimit saved_ {};
};

TEST_F(SafeWrites, AFailedWriteOnAFullDiskKeepsTheOldFileAndLeavesNoPartialFile) {
  unlock();
  // Enough text for every export to outgrow the room left.
  create_entity("asset", trust_, std::string(3000, 'A'), {{"type", "other"}, {"value", 1}});
  write_file(dir().file("deed.pdf"), std::string(4000, 'd'));
  exec("INSERT INTO documents (id, trust_id, name, type, file_path) VALUES ('d1', ?1, 'deed.pdf', 'deed', ?2)",
       {trust_, dir().file("deed.pdf")});
  FullDisk disk(dir().path() / "full");
  const auto target = dir().path() / "full" / "export.out";
  const std::string old_bytes = "the export of last week\n";
  write_file(target, old_bytes);
  ::chmod(target.c_str(), 0640);
  disk.fill();
  const auto names_before = names_in(dir().path() / "full");

  for (const auto& [command, args] : file_exports(target.string())) {
    auto reply = call(command, args);
    EXPECT_FALSE(reply.ok) << command << " answered " << reply.payload;
    EXPECT_EQ(reply.payload, disk.error_text()) << command;
    EXPECT_EQ(read_file(target), old_bytes) << command;
    // The document copy that failed is removed with the rest: only the folder may stay.
    auto names = names_in(dir().path() / "full");
    names.erase(std::remove(names.begin(), names.end(), "documents"), names.end());
    EXPECT_EQ(names, names_before) << command;
    if (fs::exists(dir().path() / "full" / "documents")) {
      EXPECT_TRUE(fs::is_empty(dir().path() / "full" / "documents")) << command;
    }
  }
  disk.lift();
  EXPECT_EQ(mode_of(target), 0640u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'export'"), 0);
  expect_database_intact();
}

TEST_F(SafeWrites, EveryExportReplacesItsFileWholeAndPrivately) {
  unlock();
  commands::EXPORT_REVEAL = true;
  write_file(dir().file("deed.pdf"), "%PDF deed");
  exec("INSERT INTO documents (id, trust_id, name, type, file_path) VALUES ('d1', ?1, 'deed.pdf', 'deed', ?2)",
       {trust_, dir().file("deed.pdf")});
  const mode_t umask_before = ::umask(022);
  for (const auto& [command, args] : file_exports(dir().file("out"))) {
    const auto target = dir().path() / "out";
    write_file(target, std::string(100000, 'o'));  // longer than any export: a truncation would show
    ::chmod(target.c_str(), 0644);
    ASSERT_TRUE(call(command, args).ok) << command;
    const auto written = read_file(target);
    EXPECT_EQ(written.find(std::string(100, 'o')), std::string::npos) << command;
    EXPECT_LT(written.size(), 100000u) << command;
    EXPECT_EQ(mode_of(target), 0600u) << command;
    // A new file too, and nothing left beside it but the documents folder.
    fs::remove(target);
    ASSERT_TRUE(call(command, args).ok) << command;
    EXPECT_EQ(mode_of(target), 0600u) << command;
    for (const auto& name : names_in(dir().path())) EXPECT_FALSE(name.starts_with(".keldravine-")) << name;
  }
  EXPECT_EQ(mode_of(dir().path() / "documents" / "deed.pdf"), 0600u);
  EXPECT_EQ(mode_of(dir().path() / "documents"), 0700u);
  ::umask(umask_before);
}

// A save dialog answered after the lock must not lead to a file, whichever export asked for it:
// the commands themselves write nothing while the app is locked, the key still held and the
// reveal switch on.
TEST_F(SafeWrites, WhileLockedNoExportWritesAnything) {
  unlock();
  commands::EXPORT_REVEAL = true;
  write_file(dir().file("deed.pdf"), "%PDF deed");
  exec("INSERT INTO documents (id, trust_id, name, type, file_path) VALUES ('d1', ?1, 'deed.pdf', 'deed', ?2)",
       {trust_, dir().file("deed.pdf")});
  const auto out = dir().path() / "exports" / "out";
  fs::create_directories(out.parent_path());
  ok("lock_app");
  for (const auto& [command, args] : file_exports(out.string())) {
    EXPECT_TRUE(error(command, args).starts_with("App must be unlocked to export")) << command;
  }
  EXPECT_TRUE(names_in(out.parent_path()).empty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'export'"), 0);

  lift_lock();
  for (const auto& [command, args] : file_exports(out.string())) {
    EXPECT_TRUE(call(command, args).ok) << command;
    EXPECT_TRUE(fs::exists(out)) << command;
    fs::remove(out);
  }
}

TEST_F(SafeWrites, ABackupWhoseDocumentsCouldNotBeCopiedFailsAndNamesThem) {
  write_file(dir().file("deed.pdf"), "%PDF deed");
  exec("INSERT INTO documents (id, trust_id, name, type, file_path) VALUES "
       "('d1', ?1, 'deed.pdf', 'deed', ?2), ('d2', ?1, 'gone.pdf', 'deed', ?3), ('d3', ?1, '..', 'deed', ?2)",
       {trust_, dir().file("deed.pdf"), dir().file("gone.pdf")});
  fs::create_directory(dir().path() / "out");
  const auto output = (dir().path() / "out" / "backup.json").string();

  EXPECT_EQ(error("export_full_backup", {{"outputPath", output}}),
            "Backup saved to: " + output + ", but these document files could not be copied: " + dir().file("gone.pdf") +
                ", " + dir().file("deed.pdf"));
  // The file is written all the same, with every row, and the copy that could be made is there.
  auto backup = json::parse(read_file(output));
  ASSERT_TRUE(backup) << backup.error();
  EXPECT_EQ((*backup)["trusts"][0]["entities"]["documents"].size(), 3u);
  EXPECT_EQ(read_file(dir().path() / "out" / "documents" / "deed.pdf"), "%PDF deed");

  // With every document in place the answer is the plain success text.
  exec("DELETE FROM documents WHERE id IN ('d2', 'd3')");
  EXPECT_EQ(ok("export_full_backup", {{"outputPath", output}}), "Backup saved to: " + output);
  expect_database_intact();
}

TEST_F(SafeWrites, ImportReadsOnlyRegularFilesOfALimitedSize) {
  const auto fifo = dir().file("backup.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto sparse = dir().file("huge.json");
  {
    std::ofstream out(sparse, std::ios::binary);
    out.seekp((std::streamoff{1} << 30) + 1);  // a hole: no disk space taken
    out.put('}');
  }
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"/dev/zero", "Failed to read backup: not a regular file"},
      {fifo, "Failed to read backup: not a regular file"},  // returns at once: nothing waits for a writer
      {dir().path().string(), "Failed to read backup: Is a directory (os error 21)"},
      {sparse, "Failed to read backup: the file is larger than 1 GiB"},
      {dir().file("backup") + std::string(1, '\0') + ".json",
       "Failed to read backup: file name contained an unexpected NUL byte"},
  };
  write_file(dir().file("backup"), R"({"backup_version":"1.0","trusts":[]})");
  for (const auto& c : cases) {
    EXPECT_EQ(error("import_full_backup", {{"backupPath", c.path}}), c.text) << c.path;
    expect_database_intact();
  }
  // The lock is not poisoned: an import of a sound file still runs.
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", dir().file("backup")}}), R"({"errors":[],"imported":0})");
}

// The process dies at a chosen row change inside create_trust, as on a power cut.
TEST_F(SafeWrites, ACreateTrustKilledHalfWayLeavesNothingBehind) {
  for (int kill_at : {1, 2, 3}) {
    const auto path = dir().file("killed-" + std::to_string(kill_at) + ".db");
    {
      auto opened = db::Database::open(path);
      ASSERT_TRUE(opened) << opened.error();
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto opened = db::Database::open(path);
      if (!opened) ::_exit(3);
      static int changes = 0;
      static int kill_row = 0;
      kill_row = kill_at;
      {
        auto held = (*opened)->lock();
        if (!held) ::_exit(3);
        sqlite3_update_hook((**held).raw(), [](void*, int, const char*, const char*, sqlite3_int64) {
          if (++changes == kill_row) ::kill(::getpid(), SIGKILL);
        }, nullptr);
      }
      dispatch::State state{opened->get()};
      const Value args = {{"name", "Half Trust"}, {"trustType", "living"}, {"state", "CA"}, {"effectiveDate", nullptr}};
      (void)dispatch::dispatch(state, dispatch::Call{"create_trust", &args});
      ::_exit(4);  // the kill did not come
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "kill at row " << kill_at;

    auto reopened = db::Database::open(path);
    ASSERT_TRUE(reopened) << reopened.error();
    auto held = (*reopened)->lock();
    ASSERT_TRUE(held);
    auto counts = (*held)->query_row(
        "SELECT (SELECT COUNT(*) FROM trusts), (SELECT COUNT(*) FROM trust_clause_configs), "
        "(SELECT COUNT(*) FROM audit_logs), (SELECT integrity_check FROM pragma_integrity_check)",
        {}, [](const db::Row& row) -> Result<std::string> {
          return std::to_string(KEL_TRY(row.i64(0))) + " " + std::to_string(KEL_TRY(row.i64(1))) + " " +
                 std::to_string(KEL_TRY(row.i64(2))) + " " + KEL_TRY(row.text(3));
        });
    ASSERT_TRUE(counts) << counts.error();
    EXPECT_EQ(*counts, "0 0 0 ok") << "kill at row " << kill_at;
  }
}

std::string nested(int levels, std::string_view inner = "0") {
  return std::string(static_cast<size_t>(levels), '[') + std::string(inner) + std::string(static_cast<size_t>(levels), ']');
}

// Both ways in: the window's page message, and the test bridge's request body.
TEST_F(SafeWrites, JsonNestedTooDeepIsRefusedWhereItEntersWithTheArgumentsText) {
  const std::string too_deep = "nesting deeper than 512 levels";
  auto window = [&](const std::string& message) {
    auto parsed = app::parse_page_message(message);
    if (!parsed) return app::error_envelope(parsed.error());
    return app::invoke_envelope(state_, parsed->command, &parsed->args);
  };
  auto bridge = [&](std::string_view name, const std::string& body) {
    auto reply = app::invoke_body_envelope(state_, name, body);
    return reply ? *reply : "refused: " + static_cast<const std::string&>(reply.error());
  };
  auto refusal = [&](std::string_view key, std::string_view command) {
    return app::error_envelope("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                               "`: " + too_deep);
  };
  const std::string entity_args = R"("entityType":"beneficiary","trustId":")" + trust_ + R"(","name":"Deep")";

  // The depths that crashed: 131,000 levels in `data`, 200,000 in a ping's message.
  EXPECT_EQ(bridge("create_entity", "{" + entity_args + R"(,"data":)" + nested(131000) + "}"),
            refusal("data", "create_entity"));
  EXPECT_EQ(window(R"({"kind":"invoke","command":"create_entity","args":{)" + entity_args + R"(,"data":{"a":)" +
                   nested(131000) + "}}}"),
            refusal("data", "create_entity"));
  EXPECT_EQ(window(R"({"kind":"invoke","command":"ping","args":{"x":)" + nested(200000) + "}}"),
            refusal("x", "ping"));
  EXPECT_EQ(window(R"({"kind":"invoke","command":"ping","args":)" + nested(200000) + "}"), refusal("args", "ping"));
  EXPECT_EQ(window(R"({"kind":"invoke","args":)" + nested(200000) + R"(,"command":"ping"})"), refusal("args", "ping"));
  EXPECT_EQ(bridge("no_such_command", nested(200000)), app::error_envelope("Command no_such_command not found"));
  EXPECT_EQ(window(R"({"kind":"save","options":)" + nested(200000) + "}"),
            app::error_envelope("malformed message from the page"));

  // 512 levels are fine, 513 are not: the body object is level 1.
  EXPECT_EQ(bridge("ping", R"({"x":)" + nested(511) + "}"), R"({"ok":"pong"})");
  EXPECT_EQ(bridge("ping", R"({"x":)" + nested(512) + "}"), refusal("x", "ping"));
  // Text that is not JSON is refused, however deep it starts.
  EXPECT_TRUE(bridge("ping", std::string(200000, '[')).starts_with("refused: "));

  EXPECT_EQ(count("SELECT COUNT(*) FROM beneficiaries WHERE name = 'Deep'"), 0);
  expect_database_intact();
}

TEST_F(SafeWrites, OddBytesInNamesAndPathsAreRefusedOrEscaped) {
  unlock();
  // A name that is not UTF-8 comes back as valid text: the envelope stays JSON.
  const std::string name = "ping\xff\xfe";
  auto reply = call(name);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.payload, "Command ping\uFFFD\uFFFD not found");

  // A path cut short by a NUL would write another file than the one named.
  const auto output = dir().file("terms.json") + std::string(1, '\0') + ".txt";
  for (const auto& [command, args] : file_exports(output)) {
    EXPECT_EQ(error(command, args), "file name contained an unexpected NUL byte") << command;
  }
  EXPECT_FALSE(fs::exists(dir().file("terms.json")));
  expect_database_intact();
}

}  // namespace
}  // namespace keldravine
