// The entity catalogue against the schema a fresh database gets: every column a kind writes or
// backs up is one of its table's, and the backup carries every column there is.

#include "records/catalogue.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db/database.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::records {
namespace {

std::set<std::string> table_columns(db::Connection& conn, std::string_view table) {
  auto names = conn.query_all("SELECT name FROM pragma_table_info(?1)", {table},
                              [](const db::Row& row) { return row.text(0); });
  EXPECT_TRUE(names) << names.error();
  return names ? std::set<std::string>(names->begin(), names->end()) : std::set<std::string>{};
}

TEST(EntityCatalogue, EveryKindMatchesItsTable) {
  keldravine::testing::TempDir dir;
  auto database = db::Database::open(dir.file("keldravine.db"));
  ASSERT_TRUE(database) << database.error();
  auto held = (*database)->lock();
  ASSERT_TRUE(held) << held.error();
  db::Connection& conn = **held;

  std::set<std::string_view> types;
  for_each_entity_kind([&](auto record, const EntityKind& kind) {
    using R = typename decltype(record)::type;
    SCOPED_TRACE(kind.table);
    EXPECT_TRUE(types.insert(kind.entity_type).second);
    EXPECT_EQ(&kind_of<R>(), &kind);
    EXPECT_EQ(find_entity_kind(kind.entity_type), &kind);
    const auto columns = table_columns(conn, kind.table);
    ASSERT_FALSE(columns.empty());

    std::set<std::string> backed_up;
    for (const auto& column : kind.backup) backed_up.insert(std::string(column.name));
    EXPECT_EQ(backed_up, columns) << "the backup carries every column, and only those";
    std::set<std::string> selected;
    for (auto name : field_names<R>()) selected.insert(std::string(name));
    EXPECT_EQ(selected.size(), columns.size());

    for (auto list : {kind.created, kind.updated, kind.updated_when_sent}) {
      for (const auto& column : list) EXPECT_TRUE(columns.contains(std::string(column.column))) << column.column;
    }
    for (auto field : kind.personal) EXPECT_TRUE(columns.contains(std::string(field))) << field;
    for (const auto& dependent : kind.delete_first) {
      EXPECT_TRUE(table_columns(conn, dependent.table).contains(std::string(dependent.column)));
    }
  });
  EXPECT_EQ(types.size(), kEntityKinds.size());
  EXPECT_EQ(find_entity_kind("Beneficiary"), nullptr);
  EXPECT_EQ(find_entity_kind("beneficiaries"), nullptr);

  const auto versions = table_columns(conn, kGrantorVersionsTable);
  for (auto field : kGrantorVersionPersonal) EXPECT_TRUE(versions.contains(std::string(field))) << field;
}

}  // namespace
}  // namespace keldravine::records
