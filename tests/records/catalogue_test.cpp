// The entity catalogue against the schema a fresh database gets: every column a kind writes or
// backs up is one of its table's, and the backup carries every column there is.

#include "records/catalogue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>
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
  // Declared first so that it is destroyed last: the lock goes, then the database, then the
  // directory its file is in.
  keldravine::testing::TempDir dir;
  auto database = db::Database::open(dir.file("keldravine.db"));
  ASSERT_TRUE(database) << database.error();
  // conn below refers to what this lock holds, so held has to stay in scope as long as conn is
  // used.
  auto held = (*database)->lock();
  ASSERT_TRUE(held) << held.error();
  db::Connection& conn = **held;

  std::set<std::string_view> types;
  // A failed ASSERT inside this lambda leaves only the current call of it, and SCOPED_TRACE puts
  // the table's name on each failure.
  for_each_entity_kind([&](auto record, const EntityKind& kind) {
    using R = typename decltype(record)::type;
    SCOPED_TRACE(kind.table);
    // insert() returns false in second for a type already seen, so two kinds sharing one entity
    // type fail here.
    EXPECT_TRUE(types.insert(kind.entity_type).second);
    // Addresses are compared, not contents: both lookups must hand out the very object the walk
    // passes in, not an equal copy.
    EXPECT_EQ(&kind_of<R>(), &kind);
    EXPECT_EQ(find_entity_kind(kind.entity_type), &kind);
    const auto columns = table_columns(conn, kind.table);
    // Without this stop, a wrong table name with an empty backup list would pass the set
    // comparison below.
    ASSERT_FALSE(columns.empty());

    std::set<std::string> backed_up;
    for (const auto& column : kind.backup) backed_up.insert(std::string(column.name));
    EXPECT_EQ(backed_up, columns) << "the backup carries every column, and only those";
    std::set<std::string> selected;
    for (auto name : field_names<R>()) selected.insert(std::string(name));
    // Only the counts are compared, because a JSON key can differ from its column: an asset's
    // asset_type is read from the column type.
    EXPECT_EQ(selected.size(), columns.size());

    for (auto list : {kind.created, kind.updated, kind.updated_when_sent}) {
      for (const auto& column : list) EXPECT_TRUE(columns.contains(std::string(column.column))) << column.column;
    }
    for (auto field : kind.personal) EXPECT_TRUE(columns.contains(std::string(field))) << field;
    for (const auto& dependent : kind.delete_first) {
      EXPECT_TRUE(table_columns(conn, dependent.table).contains(std::string(dependent.column)));
    }
  });
  // Together with the duplicate check above, this shows that the walk reached each entry of
  // kEntityKinds.
  EXPECT_EQ(types.size(), kEntityKinds.size());
  // The lookup is exact: neither a capital letter nor the plural finds a kind, and a miss is a
  // null pointer.
  EXPECT_EQ(find_entity_kind("Beneficiary"), nullptr);
  EXPECT_EQ(find_entity_kind("beneficiaries"), nullptr);

  const auto versions = table_columns(conn, kGrantorVersionsTable);
  for (auto field : kGrantorVersionPersonal) EXPECT_TRUE(versions.contains(std::string(field))) << field;
}

// The history the backup carries: every column of its table, each filled the way the import
// has always filled it (new ids, the new trust, references remapped, times, texts, numbers, flags).
TEST(EntityCatalogue, EveryHistoryKindCarriesItsWholeTable) {
  keldravine::testing::TempDir dir;
  auto database = db::Database::open(dir.file("keldravine.db"));
  ASSERT_TRUE(database) << database.error();
  auto held = (*database)->lock();
  ASSERT_TRUE(held) << held.error();
  db::Connection& conn = **held;

  using F = HistoryFill;
  // Order counts, as each list is compared as a vector. Only true references are remapped: in
  // amendment_clauses, amendment_id is filled as an amendment while clause_id is carried as plain
  // text.
  const std::map<std::string_view, std::vector<std::pair<std::string_view, F>>> expected = {
      {"amendments",
       {{"id", F::new_id}, {"trust_id", F::trust}, {"name", F::text}, {"description", F::opt_text},
        {"effective_date", F::opt_text}, {"status", F::text}, {"created_at", F::time}, {"updated_at", F::opt_text}}},
      {"amendment_clauses",
       {{"id", F::new_id}, {"amendment_id", F::amendment}, {"clause_id", F::text}, {"action", F::text},
        {"original_text", F::opt_text}, {"new_text", F::text}, {"is_included_in_terms", F::flag},
        {"created_at", F::time}}},
      {"amendment_signatures",
       {{"id", F::new_id}, {"amendment_id", F::amendment}, {"signer_name", F::text}, {"signer_type", F::text},
        {"signed_date", F::text}, {"notes", F::opt_text}, {"created_at", F::time}}},
      {"terms_versions",
       {{"id", F::new_id}, {"trust_id", F::trust}, {"version_number", F::number}, {"terms_text", F::text},
        {"generated_from_amendment_id", F::opt_amendment}, {"created_at", F::time}}},
      {"grantor_versions",
       {{"id", F::new_id}, {"grantor_id", F::grantor}, {"version", F::number}, {"name", F::opt_text},
        {"address", F::opt_text}, {"city", F::opt_text}, {"state", F::opt_text}, {"zip", F::opt_text},
        {"email", F::opt_text}, {"phone", F::opt_text}, {"conditions", F::opt_text}, {"created_at", F::time}}},
  };
  std::vector<std::string_view> order;
  for (const auto& kind : kHistoryKinds) {
    SCOPED_TRACE(kind.table);
    order.push_back(kind.table);
    // backup and fill are parallel lists read by one index below, so unequal lengths must stop the
    // test first.
    ASSERT_EQ(kind.backup.size(), kind.fill.size());
    std::vector<std::pair<std::string_view, F>> got;
    std::set<std::string> backed_up;
    for (size_t i = 0; i < kind.backup.size(); ++i) {
      got.emplace_back(kind.backup[i].name, kind.fill[i]);
      backed_up.insert(std::string(kind.backup[i].name));
      EXPECT_EQ(kind.backup[i].kind, exported_kind(kind.fill[i]));
    }
    // at() throws for a table not listed above, so a new history kind needs its entry in expected.
    EXPECT_EQ(got, expected.at(kind.table));
    EXPECT_EQ(backed_up, table_columns(conn, kind.table));
    // A child table is tied to its trust through its parent: the parent must have trust_id, and
    // the child must carry the column that names the parent.
    if (!kind.parent_table.empty()) {
      EXPECT_TRUE(table_columns(conn, kind.parent_table).contains("trust_id"));
      EXPECT_TRUE(backed_up.contains(std::string(kind.parent_column)));
    }
  }
  // An amendment goes in before the rows that name it.
  EXPECT_EQ(order, (std::vector<std::string_view>{"amendments", "amendment_clauses", "amendment_signatures",
                                                  "terms_versions", "grantor_versions"}));
}

}  // namespace
}  // namespace keldravine::records
