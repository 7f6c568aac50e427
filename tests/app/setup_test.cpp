/*
 * Exercises the start-up hook and the functions around it: resolving the data directory from an
 * environment, creating it, tightening file modes and opening the database into a SharedState.
 * Failures travel as error values. run_hook gathers the returned status, the log records and
 * standard error of one run, so that the tests can compare the three. Modes are read back from the
 * file system through mode_of, and tests that touch the disk work in a temporary directory of
 * their own.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/logging.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::app {
namespace {

namespace fs = std::filesystem;

// A value that is not an absolute path is treated like an unset one: "relative/data" with home
// "/home/u" falls back to "/home/u/.local/share", and without a usable home the result is an
// error. The variables are passed in as an Environment, so those of the test process play no part.
TEST(SetupHook, DataDirectoryComesFromAnAbsoluteXdgDataHomeOrHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string expected;  // empty: unknown path
  };
  const Case cases[] = {
      {"/data", "/home/u", "/data/com.keldravine.desktop"},
      {"/data/", "/home/u", "/data/com.keldravine.desktop"},
      {std::nullopt, "/home/u", "/home/u/.local/share/com.keldravine.desktop"},
      {"", "/home/u", "/home/u/.local/share/com.keldravine.desktop"},
      {"relative/data", "/home/u", "/home/u/.local/share/com.keldravine.desktop"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "", ""},
      {"relative/data", std::nullopt, ""},
      {std::nullopt, "home/u", ""},
  };
  for (const auto& c : cases) {
    // Names the failing case in the output and keeps an unset variable distinct from an empty one.
    SCOPED_TRACE(c.xdg.value_or("<unset>") + " | " + c.home.value_or("<unset>"));
    auto resolved = resolve_data_dir(Environment{c.xdg, c.home});
    if (c.expected.empty()) {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error(), "unknown path");
    } else {
      ASSERT_TRUE(resolved) << resolved.error();
      EXPECT_EQ(resolved->string(), c.expected);
    }
  }
}

// Keeps the permission, set-id and sticky bits; the mask drops the file type. The struct starts
// zeroed, so a path that cannot be read gives 0 and fails the comparison with an expected mode.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(SetupHook, CreatesMissingParentsAndKeepsItsOwnDirectoryPrivate) {
  testing::TempDir dir;
  // The umask is process-wide and shapes the mode of new directories, so it is fixed for the call:
  // parents get 0777 without 022, which is 0755. It is put back before the first ASSERT, which
  // could leave the test early.
  const mode_t previous = ::umask(022);
  const fs::path target = dir.path() / "a" / "b" / "com.keldravine.desktop";
  const auto created = create_data_dir(target);
  ::umask(previous);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(mode_of(dir.path() / "a"), 0755u);
  EXPECT_EQ(mode_of(dir.path() / "a" / "b"), 0755u);
  // The umask would have allowed 0755, so the tighter mode comes from create_data_dir itself, and
  // for the last directory only.
  EXPECT_EQ(mode_of(target), 0700u);
  // A second start finds it and leaves it as it is.
  ::chmod(target.c_str(), 0750);
  EXPECT_TRUE(create_data_dir(target));
  // An existing directory keeps its mode here; tightening it at each start is the task of
  // keep_private, tested below.
  EXPECT_EQ(mode_of(target), 0750u);
}

TEST(SetupHook, DirectoryCreationFailuresCarryTheSystemText) {
  testing::TempDir dir;
  std::ofstream(dir.file("plain")) << "x";
  // Something already at the target is accepted only if it is a directory, so a plain file there
  // is reported as EEXIST, 17 on Linux.
  const auto file_in_place = create_data_dir(dir.path() / "plain");
  ASSERT_FALSE(file_in_place);
  EXPECT_EQ(file_in_place.error(), "File exists (os error 17)");
  // Here the file stands in the middle of the path, which the system reports as ENOTDIR, 20,
  // instead.
  const auto file_as_parent = create_data_dir(dir.path() / "plain" / "child");
  ASSERT_FALSE(file_as_parent);
  EXPECT_EQ(file_as_parent.error(), "Not a directory (os error 20)");
}

// Captures the log records and standard error of one hook run.
struct HookRun {
  Status status;
  std::string records;
  // Only what was written to standard error; log records go to the stream sink and do not appear
  // here.
  std::string plain;
};

HookRun run_hook(const Environment& environment, SharedState& shared) {
  auto stream = std::make_shared<std::ostringstream>();
  logging::install("keldravine_lib=info", std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream));
  ::testing::internal::CaptureStderr();
  // Runs while standard error is captured. A failure comes back in the status rather than ending
  // the helper, so records and plain text are collected either way.
  HookRun run{run_setup_hook(environment, shared), {}, {}};
  run.plain = ::testing::internal::GetCapturedStderr();
  logging::install("", std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream));
  run.records = stream->str();
  return run;
}

TEST(SetupHook, OpensTheDatabaseAndRegistersIt) {
  testing::TempDir dir;
  SharedState shared;
  const auto run = run_hook(Environment{dir.path().string(), std::nullopt}, shared);
  ASSERT_TRUE(run.status) << run.status.error();
  const fs::path expected_dir = dir.path() / "com.keldravine.desktop";
  EXPECT_TRUE(fs::exists(expected_dir / "keldravine.db"));
  ASSERT_NE(shared.database, nullptr);
  // Commands reach the database through this pointer, while shared.database owns the object, so
  // both must name the same one.
  EXPECT_EQ(shared.dispatch.database, shared.database.get());
  EXPECT_EQ(shared.data_dir, expected_dir);
  EXPECT_EQ(run.plain, "");
  const auto path_record = run.records.find("info keldravine_lib] Database path: \"" +
                                            (expected_dir / "keldravine.db").string() + "\"\n");
  const auto done_record = run.records.find("info keldravine_lib] Keldravine initialized successfully\n");
  EXPECT_NE(path_record, std::string::npos) << run.records;
  EXPECT_NE(done_record, std::string::npos) << run.records;
  // Positions within one text give the order of the records. The checks above rule out npos, which
  // as the largest value would let this comparison pass without a second record.
  EXPECT_LT(path_record, done_record);

  // A second start finds the directory and the file.
  SharedState again;
  EXPECT_TRUE(run_hook(Environment{dir.path().string(), std::nullopt}, again).status);
}

// A moved installation: folder and file copied with a copy's usual modes.
TEST(SetupHook, EveryStartLeavesTheFolderAndTheDatabaseFilesToTheUserAlone) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "com.keldravine.desktop";
  SharedState first;
  // The first run creates the folder and the file; the modes are then loosened so that the next
  // run has something to tighten.
  ASSERT_TRUE(run_hook(Environment{dir.path().string(), std::nullopt}, first).status);
  ::chmod(folder.c_str(), 0755);
  ::chmod((folder / "keldravine.db").c_str(), 0644);
  SharedState shared;
  ASSERT_TRUE(run_hook(Environment{dir.path().string(), std::nullopt}, shared).status);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "keldravine.db"), 0600u);

  // Journals left beside the file, and a file of another name that is none of the hook's business.
  for (const char* name : {"keldravine.db-journal", "keldravine.db-wal", "keldravine.db-shm", "notes.txt"}) {
    std::ofstream(folder / name) << "x";
    ::chmod((folder / name).c_str(), 0644);
  }
  ::chmod(folder.c_str(), 0755);
  // Called directly rather than through the hook, which would open the database beside these
  // one-byte journals.
  keep_private(folder);
  EXPECT_EQ(mode_of(folder), 0700u);
  for (const char* name : {"keldravine.db", "keldravine.db-journal", "keldravine.db-wal", "keldravine.db-shm"}) {
    EXPECT_EQ(mode_of(folder / name), 0600u) << name;
  }
  // Files are picked by name, so an unrelated one keeps its mode even though the folder around it
  // is tightened.
  EXPECT_EQ(mode_of(folder / "notes.txt"), 0644u);
}

TEST(SetupHook, EachFailureIsLoggedWrittenPlainAndReturned) {
  testing::TempDir dir;
  // A plain file where the folder belongs makes the creation fail. Under "baddb" the folder is
  // fine, but a directory takes the place of the database file, so the failure comes one step
  // later, when the database is opened.
  std::ofstream(dir.file("com.keldravine.desktop")) << "not a directory";
  fs::create_directories(dir.path() / "baddb" / "com.keldravine.desktop" / "keldravine.db");
  struct Case {
    Environment environment;
    std::string record;
    // Start of the returned error. It differs from the logged text only for the database failure,
    // where the two are worded differently.
    std::string line_start;
  };
  const Case cases[] = {
      {{std::nullopt, std::nullopt}, "Failed to get app data dir: unknown path",
       "Failed to get app data dir: unknown path"},
      {{dir.path().string(), std::nullopt}, "Failed to create app data dir: File exists (os error 17)",
       "Failed to create app data dir: File exists (os error 17)"},
      {{(dir.path() / "baddb").string(), std::nullopt}, "Failed to initialize database: ",
       "Database initialization failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    SharedState shared;
    const auto run = run_hook(c.environment, shared);
    ASSERT_FALSE(run.status);
    // rfind from position 0 can match only at the start, so this is a prefix test; the rest of the
    // database error is left open.
    EXPECT_EQ(run.status.error().rfind(c.line_start, 0), 0u) << run.status.error();
    EXPECT_EQ(run.plain, run.status.error() + "\n");
    EXPECT_NE(run.records.find("error keldravine_lib] " + c.record), std::string::npos) << run.records;
    // A failed start leaves no half-registered database: the owner and the dispatcher's pointer
    // both stay null.
    EXPECT_EQ(shared.database, nullptr);
    EXPECT_EQ(shared.dispatch.database, nullptr);
  }
  EXPECT_EQ(setup_failure_message("Failed to get app data dir: unknown path"),
            "Failed to set up app: error in the set-up hook: Failed to get app data dir: unknown path");
}

TEST(SetupHook, QuotedPathsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(quoted_path("/home/u/a b/keldravine.db"), "\"/home/u/a b/keldravine.db\"");
  EXPECT_EQ(quoted_path("/x\"y\\z\n\t\x1b"), "\"/x\\\"y\\\\z\\n\\t\\u{1b}\"");
}

}  // namespace
}  // namespace keldravine::app
