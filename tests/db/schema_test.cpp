/*
 * Creates a database in an empty directory and checks what the first opening leaves behind:
 * tables, columns, foreign keys, version rows, seeded templates, connection settings and file
 * permissions. The expected shape comes from full_schema, which the migration tests use too, so
 * new and migrated files are held to one description.
 */
#include "db/schema.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/migrations.hpp"
#include "db/expected_schema.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::db {
namespace {

using testing::TempDir;

TEST(DatabaseOpening, NewFileGetsTheFullSchemaAtTheCurrentVersion) {
  TempDir dir;
  const std::string path = dir.file("keldravine.db");
  auto database = Database::open(path);
  ASSERT_TRUE(database) << database.error();
  auto held = (*database)->lock();
  ASSERT_TRUE(held);
  Connection& conn = **held;

  std::vector<std::string> expected_tables;
  for (const auto& table : full_schema()) expected_tables.push_back(table.name);
  EXPECT_EQ(table_names(conn), expected_tables);
  // Columns are compared in order here, because a new file has to match the description exactly;
  // migrated files are compared without regard to order.
  for (const auto& table : full_schema()) {
    EXPECT_EQ(columns_of(conn, table.name), table.columns) << table.name;
    EXPECT_EQ(foreign_keys_of(conn, table.name), table.foreign_keys) << table.name;
  }
  // SQLite stores NULL as the sql of the indexes it makes itself for primary keys and unique
  // columns, so this counts only those made by CREATE INDEX.
  auto indexes = conn.query_row("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL", {},
                                [](const Row& row) { return row.i64(0); });
  EXPECT_EQ(indexes.value(), 0);

  EXPECT_EQ(current_schema_version(conn), kSchemaVersion);
  EXPECT_EQ(version_rows(conn), kAllVersionRows);
  auto templates = conn.query_row("SELECT COUNT(*) FROM templates", {}, [](const Row& row) { return row.i64(0); });
  EXPECT_EQ(templates.value(), 25);
  auto stamps = conn.query_all("SELECT applied_at FROM schema_version", {}, [](const Row& row) { return row.text(0); });
  for (const auto& stamp : stamps.value()) EXPECT_TRUE(stamp.ends_with("+00:00")) << stamp;

  // Foreign key enforcement and synchronous belong to a connection, not to the file, so they must
  // be read through the database's own connection.
  auto fk = conn.query_row("PRAGMA foreign_keys", {}, [](const Row& row) { return row.i64(0); });
  EXPECT_EQ(fk.value(), 1);
  auto sync = conn.query_row("PRAGMA synchronous", {}, [](const Row& row) { return row.i64(0); });
  EXPECT_EQ(sync.value(), 2);  // FULL
}

TEST(DatabaseOpening, NewFileIsPrivateToItsOwner) {
  TempDir dir;
  const std::string path = dir.file("keldravine.db");
  ASSERT_TRUE(Database::open(path));
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits; 0600 is reading and writing for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace keldravine::db
