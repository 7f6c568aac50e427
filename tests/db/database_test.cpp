/*
 * Exercises opening an SQLite database file and holding its lock, using real files under a TempDir
 * that each test creates for itself. Tests that need a working database go through open_new and
 * then reach SQL through the connection behind a held lock. Tests about refusal or file modes call
 * Database::open directly and look at the path afterwards. Most expected errors are compared as
 * whole strings, so a change of wording fails them.
 */
#include "db/database.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace keldravine::db {
namespace {

using testing::TempDir;

// EXPECT_TRUE records a failed open but does not stop the test, so this then returns null. Callers
// must ASSERT_TRUE the pointer before using it.
std::unique_ptr<Database> open_new(const TempDir& dir) {
  auto database = Database::open(dir.file("keldravine.db"));
  EXPECT_TRUE(database) << database.error();
  return database ? std::move(*database) : nullptr;
}

TEST(DatabaseLock, AnExceptionWhileHoldingItPoisonsTheDatabase) {
  TempDir dir;
  auto database = open_new(dir);
  ASSERT_TRUE(database);

  // A normal return, and an exception thrown while the lock is not held, leave it usable.
  { auto held = database->lock().value(); }
  try {
    throw std::runtime_error("unrelated");
  } catch (const std::exception&) {
  }
  // The result is a temporary that is gone before the next block locks again; a named one would
  // keep the lock held.
  EXPECT_TRUE(database->lock());

  try {
    // Unwinding destroys held before the catch block is entered, so the lock is released while the
    // exception is still in flight.
    auto held = database->lock().value();
    ASSERT_TRUE(held->execute("INSERT INTO settings (key, value) VALUES ('k', 'v')"));
    throw std::runtime_error("failed inside a command");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(database->poisoned());
  // Asked twice because the refusal has to last: a failed lock() must not clear the poisoned
  // state.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto again = database->lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
}

// A destructor that locks while another exception unwinds, and returns normally, is no failure.
TEST(DatabaseLock, LockingDuringUnwindingIsNotAFailureOfItsOwn) {
  TempDir dir;
  auto database = open_new(dir);
  ASSERT_TRUE(database);
  // Locks and releases inside its destructor. One exception is already in flight at both moments,
  // so merely asking whether any exception is active would wrongly count this as a failure of the
  // holder.
  struct LocksOnExit {
    Database* database;
    ~LocksOnExit() { auto held = database->lock(); }
  };
  try {
    LocksOnExit guard{database.get()};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(database->poisoned());
  EXPECT_TRUE(database->lock());
}

TEST(DatabaseOpening, ConstraintsAnswerWithTheLibrarysOwnTexts) {
  TempDir dir;
  auto database = open_new(dir);
  ASSERT_TRUE(database);
  // Kept for the rest of the test, because conn below refers to what held gives access to.
  auto held = database->lock().value();
  Connection& conn = *held;
  ASSERT_TRUE(conn.execute("INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'T', 'living', "
                           "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')"));

  // The trust exists, so the null bound to type is the only fault. The refused insert leaves no
  // row, which lets 'a1' be used again below.
  EXPECT_EQ(conn.execute("INSERT INTO assets (id, trust_id, name, type) VALUES ('a1', 't1', 'House', ?)", {nullptr})
                .error(),
            "NOT NULL constraint failed: assets.type");
  // SQLite reports this only on a connection where foreign key enforcement is switched on.
  EXPECT_EQ(conn.execute("INSERT INTO beneficiaries (id, trust_id, name) VALUES ('b1', 'no-such-trust', 'Ada')").error(),
            "FOREIGN KEY constraint failed");

  // A parent still named by a child row cannot be deleted; nothing cascades.
  ASSERT_TRUE(conn.execute("INSERT INTO assets (id, trust_id, name, type) VALUES ('a1', 't1', 'House', 'home')"));
  ASSERT_TRUE(conn.execute("INSERT INTO beneficiaries (id, trust_id, name) VALUES ('b1', 't1', 'Ada')"));
  // Without a column list the values follow the declared order: asset, beneficiary, trust.
  ASSERT_TRUE(conn.execute("INSERT INTO asset_beneficiaries VALUES ('a1', 'b1', 't1')"));
  ASSERT_TRUE(conn.execute("INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't1', 'Grace')"));
  ASSERT_TRUE(conn.execute("INSERT INTO grantor_versions (id, grantor_id, version) VALUES ('v1', 'g1', 1)"));
  ASSERT_TRUE(conn.execute("INSERT INTO amendments (id, trust_id, name) VALUES ('m1', 't1', 'First')"));
  ASSERT_TRUE(conn.execute(
      "INSERT INTO amendment_clauses (id, amendment_id, clause_id, action) VALUES ('c1', 'm1', 'trustee_bond', 'add')"));
  // Each target has a child row from the inserts above; for example, 'g1' is held by grantor
  // version 'v1' and 'm1' by clause 'c1'.
  for (const char* sql : {"DELETE FROM trusts WHERE id = 't1'", "DELETE FROM beneficiaries WHERE id = 'b1'",
                          "DELETE FROM assets WHERE id = 'a1'", "DELETE FROM grantors WHERE id = 'g1'",
                          "DELETE FROM amendments WHERE id = 'm1'"}) {
    EXPECT_EQ(conn.execute(sql).error(), "FOREIGN KEY constraint failed") << sql;
  }
  // Confirms that the refused deletes left the trust in place.
  auto trusts = conn.query_row("SELECT COUNT(*) FROM trusts", {}, [](const Row& row) { return row.i64(0); });
  EXPECT_EQ(trusts.value(), 1);
}

TEST(DatabaseOpening, AFileThatIsNotADatabaseIsRefusedAndLeftAlone) {
  TempDir dir;
  const std::string path = dir.file("keldravine.db");
  // The content must not be empty, since SQLite takes a zero-length file for a new database.
  const std::string content(4096, 'x');
  // The stream is a temporary, so the bytes are flushed and the file closed before the open below.
  std::ofstream(path, std::ios::binary) << content;

  auto database = Database::open(path);
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error(), "file is not a database");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

TEST(DatabaseOpening, APlaceThatCannotHoldTheFileGivesTheLibrarysText) {
  TempDir dir;
  std::ofstream(dir.file("plain-file")) << "x";
  std::filesystem::create_directory(dir.path() / "a-directory");
  const std::string cases[] = {
      dir.file("missing/keldravine.db"),     // directory not there
      dir.file("plain-file/keldravine.db"),  // a file where the directory should be
      "/proc/keldravine.db",                 // a directory nobody may write, root included
  };
  for (const auto& path : cases) {
    auto database = Database::open(path);
    ASSERT_FALSE(database) << path;
    EXPECT_EQ(database.error(), "unable to open database file") << path;
  }
  // Only the presence of some text is required here, not its wording.
  auto directory = Database::open(dir.file("a-directory"));
  ASSERT_FALSE(directory);
  EXPECT_FALSE(directory.error().empty());
}

TEST(DatabaseOpening, AnUnwritableDirectoryLeavesNoFileBehind) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  const auto locked = dir.path() / "locked";
  std::filesystem::create_directory(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
  // The result is checked only after the mode is restored, because a failing ASSERT returns at
  // once and would leave the directory locked.
  auto database = Database::open((locked / "keldravine.db").string());
  ::chmod(locked.c_str(), 0700);
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error(), "unable to open database file");
  EXPECT_FALSE(std::filesystem::exists(locked / "keldravine.db"));
}

TEST(DatabaseOpening, AnExistingFileKeepsItsMode) {
  TempDir dir;
  const std::string path = dir.file("keldravine.db");
  ASSERT_TRUE(Database::open(path));
  // Group read makes this mode distinctive, so a second open that reset permissions would show.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(Database::open(path));
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // st_mode also carries the file type, so the mask keeps just the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace keldravine::db
