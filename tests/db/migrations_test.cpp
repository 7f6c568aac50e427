/*
 * Each test builds a database file in a chosen earlier or damaged state, runs Database::open on it
 * and checks the schema, version rows and data that come out. The two phases share nothing but the
 * file on disk, so the preparing connection sits in an inner block or a temporary and is gone
 * before the file is opened again. Preparation goes through a raw connection, because
 * Database::open would migrate the file before the test could shape it. What a migration did is
 * then read from the schema_version rows, the column lists and the text of chosen templates.
 */
#include "db/migrations.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/expected_schema.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::db {
namespace {

using testing::TempDir;

// A file as an early version left it: fewer tables, no late columns, a templates table with
// only a few rows (two of them edited by the user) and no version rows.
constexpr std::string_view kEarlyFile = R"sql(
CREATE TABLE trusts (
    id TEXT PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, state TEXT,
    created_at TEXT NOT NULL, updated_at TEXT NOT NULL, established_date TEXT, effective_date TEXT,
    terms TEXT, is_draft INTEGER DEFAULT 1, is_encrypted INTEGER DEFAULT 0, trust_settings TEXT
);
CREATE TABLE beneficiaries (
    id TEXT PRIMARY KEY, trust_id TEXT NOT NULL, name TEXT NOT NULL, relationship TEXT,
    date_of_birth TEXT, address TEXT, city TEXT, state TEXT, zip TEXT, email TEXT, phone TEXT,
    percentage REAL, is_primary INTEGER, conditions TEXT, created_at TEXT, updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);
CREATE TABLE assets (
    id TEXT PRIMARY KEY, trust_id TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
    description TEXT, value REAL, account_number TEXT, institution TEXT, location TEXT,
    allocated_to TEXT, notes TEXT, created_at TEXT, updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);
CREATE TABLE meeting_minutes (
    id TEXT PRIMARY KEY, trust_id TEXT NOT NULL, meeting_date TEXT NOT NULL, meeting_time TEXT,
    meeting_type TEXT, location TEXT, attendees TEXT, agenda TEXT, discussion TEXT, decisions TEXT,
    votes_for INTEGER, votes_against INTEGER, votes_abstain INTEGER, action_items TEXT,
    next_meeting_date TEXT, conducted_by TEXT, notes TEXT, created_at TEXT, updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);
CREATE TABLE templates (
    id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT, type TEXT NOT NULL,
    default_terms TEXT, required_fields TEXT, clauses TEXT
);
INSERT INTO trusts (id, name, type, created_at, updated_at, terms, trust_settings)
    VALUES ('t1', 'Family Trust', 'living', '2024-01-02T03:04:05+00:00', '2024-01-02T03:04:05+00:00',
            'My edited terms', '{"auto_regenerate":true}');
INSERT INTO beneficiaries (id, trust_id, name, percentage) VALUES ('b1', 't1', 'Ada', 50.0);
INSERT INTO assets (id, trust_id, name, type, value) VALUES ('a1', 't1', 'House', 'real_estate', 25000000.0);
INSERT INTO meeting_minutes (id, trust_id, meeting_date) VALUES ('m1', 't1', '2024-02-03');
INSERT INTO templates (id, name, description, type, default_terms, required_fields) VALUES
    ('trust_declaration', 'Trust Declaration', 'mine', 'living', 'Edited declaration', 'trust_name'),
    ('beneficiary_designation', 'Beneficiary Designation', 'old', 'living',
     '{{BENEFICIARY_NAME}} ({{BENEFICIARY_RELATIONSHIP}})', 'beneficiary_name,beneficiary_relationship'),
    ('asset_assignment_vehicle', 'Vehicle', 'mine', 'living', 'My vehicle wording', 'grantor_name');
)sql";

// Opens the file without touching its schema; the early tables could not be created through it
// otherwise. A file that cannot be opened has no value to return, so a test cannot go on with a
// half-made connection.
Connection raw_connection(const std::string& path) { return open_connection(path).value(); }

// Renders each template as one line of text, ordered by id, so a whole table can be compared with
// a list of strings. A migrated vehicle row reads "asset_assignment_vehicle | My vehicle wording |
// grantor_name | all | NULL | none".
std::vector<std::string> template_rows(Connection& conn) {
  // The IS NULL test makes the last column 1 or 0, so the flag reader can take it and the long
  // state texts stay out of the output.
  return conn
      .query_all("SELECT id, default_terms, required_fields, trust_type, category, state_variations IS NULL "
                 "FROM templates ORDER BY id",
                 {},
                 [](const Row& row) -> Result<std::string> {
                   // 24 characters are enough to tell the wordings apart: "{{GRANTOR_NAME}}
                   // (whethe" is exactly 24, and the 23 of "{{BENEFICIARY_DETAILS}}" fit whole.
                   // The category is read as optional because rows older than that column hold
                   // NULL there, while a NULL in the other text columns makes the query fail.
                   return KEL_TRY(row.text(0)) + " | " + KEL_TRY(row.text(1)).substr(0, 24) + " | " +
                          KEL_TRY(row.text(2)) + " | " + KEL_TRY(row.text(3)) + " | " +
                          KEL_TRY(row.opt_text(4)).value_or("NULL") + " | " +
                          (KEL_TRY(row.flag(5)) ? "none" : "variations");
                 })
      .value();
}

// Covers the longest way up: a file with no schema_version table at all. It checks in turn the
// shape of the tables, the recorded versions, the user's own rows and the templates.
TEST(Migrations, EarlyFileReachesTheCurrentVersionWithItsRowsIntact) {
  TempDir dir;
  const std::string path = dir.file("keldravine.db");
  {
    // The inner block ends this connection before Database::open works on the same file.
    Connection conn = raw_connection(path);
    ASSERT_TRUE(conn.exec_batch(kEarlyFile));
  }
  auto database = Database::open(path);
  ASSERT_TRUE(database) << database.error();
  // The connection is reached through the lock, and conn is only a reference into it, so held has
  // to stay in scope for as long as conn is used.
  auto held = (*database)->lock();
  Connection& conn = **held;

  // Both column lists are copies and are sorted first, because a column added by a migration
  // stands at the end of its table while a new file may have it elsewhere. Only the order is
  // ignored: each entry carries name, type and default, so a wrong default still fails.
  for (const auto& table : full_schema()) {
    auto have = columns_of(conn, table.name);
    auto want = table.columns;
    std::ranges::sort(have);
    std::ranges::sort(want);
    EXPECT_EQ(have, want) << table.name;
  }
  // Added columns go to the end of their tables.
  EXPECT_EQ(columns_of(conn, "meeting_minutes").back(), "name TEXT");
  auto trust_columns = columns_of(conn, "trusts");
  // The early trusts table ended with trust_settings, so the last three entries are that column
  // and the two added ones, in the order they were added.
  EXPECT_EQ(std::vector(trust_columns.end() - 3, trust_columns.end()),
            (std::vector<std::string>{"trust_settings TEXT", "auto_regenerate INTEGER DEFAULT 1",
                                      "terms_notarized INTEGER NOT NULL DEFAULT 0"}));
  // The same constant is expected of a new file, so both ways of reaching the current version must
  // leave the same version rows.
  EXPECT_EQ(version_rows(conn), kAllVersionRows);

  // The trailing 1|0|1 comes from column defaults, since the early INSERT names none of these
  // columns: auto_regenerate gets 1 and terms_notarized 0 when they are added, and is_draft
  // already had 1. The JSON in trust_settings must come through unchanged.
  auto trust = conn.query_row("SELECT name, terms, trust_settings, auto_regenerate, terms_notarized, is_draft "
                              "FROM trusts WHERE id = 't1'",
                              {}, [](const Row& row) -> Result<std::string> {
                                return KEL_TRY(row.text(0)) + "|" + KEL_TRY(row.text(1)) + "|" +
                                       KEL_TRY(row.text(2)) + "|" + std::to_string(KEL_TRY(row.i32(3))) + "|" +
                                       std::to_string(KEL_TRY(row.i32(4))) + "|" +
                                       std::to_string(KEL_TRY(row.i32(5)));
                              });
  EXPECT_EQ(trust.value(), R"(Family Trust|My edited terms|{"auto_regenerate":true}|1|0|1)");
  // The early assets table has no address or zip, so the old row reads NULL in both.
  // std::to_string prints six decimals, hence 25000000.000000.
  auto asset = conn.query_row("SELECT name, value, address, zip FROM assets WHERE id = 'a1'", {},
                              [](const Row& row) -> Result<std::string> {
                                return KEL_TRY(row.text(0)) + "|" + std::to_string(KEL_TRY(row.real(1))) + "|" +
                                       KEL_TRY(row.opt_text(2)).value_or("NULL") + "|" +
                                       KEL_TRY(row.opt_text(3)).value_or("NULL");
                              });
  EXPECT_EQ(asset.value(), "House|25000000.000000|NULL|NULL");
  // The name column of meeting_minutes is a late one without a default, so the old minute keeps
  // NULL there.
  auto minute = conn.query_row("SELECT meeting_date, name FROM meeting_minutes WHERE id = 'm1'", {},
                               [](const Row& row) -> Result<std::string> {
                                 return KEL_TRY(row.text(0)) + "|" + KEL_TRY(row.opt_text(1)).value_or("NULL");
                               });
  EXPECT_EQ(minute.value(), "2024-02-03|NULL");
  // The beneficiary refers to trust t1, so this row also shows that the child rows of the trust
  // outlive the migrations.
  auto beneficiary = conn.query_row("SELECT name FROM beneficiaries WHERE id = 'b1'", {},
                                    [](const Row& row) { return row.text(0); });
  EXPECT_EQ(beneficiary.value(), "Ada");

  // The table held rows, so the library was not seeded again: the user's rows stay as they were
  // (migration 7 rewrites the beneficiary designation), and migrations 3 and 9 add only the rows
  // that are missing.
  const std::vector<std::string> expected = {
      "age_based_vesting | Upon reaching the age of | vesting_age | all | distribution | none",
      "asset_assignment_bank_account | {{GRANTOR_NAME}} (whethe | grantor_name,trustee_name,trust_name | all | "
      "administrative | none",
      "asset_assignment_business | {{GRANTOR_NAME}} (whethe | grantor_name,trustee_name,trust_name | all | "
      "administrative | none",
      "asset_assignment_insurance | {{GRANTOR_NAME}} (whethe | grantor_name,trustee_name,trust_name | all | "
      "administrative | none",
      "asset_assignment_investment | {{GRANTOR_NAME}} (whethe | grantor_name,trustee_name,trust_name | all | "
      "administrative | none",
      "asset_assignment_other | {{GRANTOR_NAME}} (whethe | grantor_name,trustee_name,trust_name | all | "
      "administrative | none",
      "asset_assignment_personal_property | {{GRANTOR_NAME}} (whethe | grantor_name,trustee_name,trust_name | all | "
      "administrative | none",
      "asset_assignment_real_estate | {{GRANTOR_NAME}} (whethe | grantor_name,trustee_name,trust_name | all | "
      "administrative | none",
      "asset_assignment_vehicle | My vehicle wording | grantor_name | all | NULL | none",
      "beneficiary_designation | {{BENEFICIARY_DETAILS}} | beneficiary_details | all | NULL | none",
      "trust_declaration | Edited declaration | trust_name | all | NULL | none",
  };
  // Comparing the whole list also proves what is absent. It holds 11 rows: the three from the
  // early file, age_based_vesting and seven asset assignments. The vehicle assignment was already
  // there, so it keeps its text, its fields and its NULL category instead of being added again.
  EXPECT_EQ(template_rows(conn), expected);
}

// Opening must be idempotent. The state after the first opening is the reference, whether that
// opening created the file or migrated an early one, and a second opening has to leave an equal
// snapshot.
TEST(Migrations, ReopeningChangesNothing) {
  TempDir dir;
  for (bool early : {false, true}) {
    SCOPED_TRACE(early ? "early file" : "new file");
    const std::string path = dir.file(early ? "early.db" : "new.db");
    if (early) {
      // The connection is a temporary that ends with this statement, so it no longer exists when
      // Database::open runs.
      ASSERT_TRUE(raw_connection(path).exec_batch(kEarlyFile));
    }
    // Declared outside the block so that the snapshot outlives the first database, which must be
    // gone before the file is opened again.
    std::vector<std::string> first;
    {
      auto database = Database::open(path);
      ASSERT_TRUE(database) << database.error();
      // The lock is a temporary that lasts until the end of the full expression, which covers the
      // whole snapshot call; the result holds its own strings.
      first = snapshot(**(*database)->lock());
    }
    auto again = Database::open(path);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(snapshot(**(*again)->lock()), first);
  }
}

// A file whose recorded version is `version`: the migrations above it run again, those at or
// below it do not, and templates edited by the user keep their text.
TEST(Migrations, OnlyTheMigrationsAboveTheRecordedVersionRun) {
  // One recorded version and the migrations expected to run when a file with that version is
  // opened.
  struct Case {
    int version;
    std::vector<int> rerun;
  };
  // The list is the open range from the recorded version up to 11: version 7 gives 8, 9, 10 and
  // 11. Versions -3, 0 and 1 all give 2 to 11, so no row for version 1 is written. With 12, a
  // version above the current one, nothing runs and the file still opens. A new migration has to
  // be added to each list that is not for a higher version.
  const Case cases[] = {
      {-3, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}, {0, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  {5, {6, 7, 8, 9, 10, 11}},
      {7, {8, 9, 10, 11}},                    {9, {10, 11}},
      {10, {11}},                             {11, {}},
      {12, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("recorded version " + std::to_string(c.version));
    // Each case gets its own directory, so no version row or edited template carries over from the
    // case before.
    TempDir dir;
    const std::string path = dir.file("keldravine.db");
    // Creates a complete current file first; the steps below then take away just what the case
    // needs, which leaves the tables themselves at their newest shape. The migrations that run
    // again must therefore cope with columns that already exist.
    ASSERT_TRUE(Database::open(path));
    {
      Connection conn = raw_connection(path);
      // The 'before' stamp marks the existing version rows, so rows written by the next opening
      // can be told from them. Four templates get recognisable edits, and two are deleted so that
      // their return shows whether migrations 3 and 9 ran.
      ASSERT_TRUE(conn.exec_batch(
          "UPDATE schema_version SET applied_at = 'before';"
          "UPDATE templates SET default_terms = 'edited ' || id WHERE id IN ('trust_declaration', "
          "'asset_assignment_vehicle', 'asset_assignment_insurance', 'beneficiary_designation');"
          "DELETE FROM templates WHERE id IN ('age_based_vesting', 'asset_assignment_other');"));
      // Leaves the given version as the highest one when its row exists: for 5, the rows 6 to 11
      // go and 2 to 5 stay.
      ASSERT_TRUE(conn.execute("DELETE FROM schema_version WHERE version > ?", {c.version}));
      // The rows of a new file start at 2 and end at the current version, so -3, 0, 1 and 12 have
      // no row that the deletion could leave behind and need one inserted. For 12 the older rows
      // remain beside it.
      if (c.version < 2 || c.version > kSchemaVersion) {
        ASSERT_TRUE(conn.execute("INSERT INTO schema_version VALUES (?, 'before', 'elsewhere')", {c.version}));
      }
    }
    auto database = Database::open(path);
    ASSERT_TRUE(database) << database.error();
    auto held = (*database)->lock();
    Connection& conn = **held;

    // A row whose stamp is no longer 'before' was written by the second opening, so this query
    // lists exactly the migrations that were recorded in that run.
    auto rerun = conn.query_all("SELECT version FROM schema_version WHERE applied_at <> 'before' ORDER BY version",
                                {}, [](const Row& row) { return row.i32(0); });
    EXPECT_EQ(rerun.value(), c.rerun);
    // A recorded version of 12 must stay 12, since opening may not lower it; the lower cases all
    // end at kSchemaVersion.
    EXPECT_EQ(current_schema_version(conn), std::max(c.version, kSchemaVersion));

    // Gives the stored wording, or "(missing)" when there is no such row. That text matches
    // neither prefix tested below, so a deleted template that was not restored simply compares as
    // false.
    auto text_of = [&](const char* id) {
      return conn
          .query_row("SELECT default_terms FROM templates WHERE id = ?", {id},
                     [](const Row& row) { return row.text(0); })
          .value_or("(missing)");
    };
    // These three edits must survive in each case, even from -3 where all the migrations run
    // again. Migration 9 adds asset assignments that are missing, but it may not overwrite the
    // ones that are present.
    EXPECT_EQ(text_of("trust_declaration"), "edited trust_declaration");
    EXPECT_EQ(text_of("asset_assignment_vehicle"), "edited asset_assignment_vehicle");
    EXPECT_EQ(text_of("asset_assignment_insurance"), "edited asset_assignment_insurance");
    // Asks whether the case expects migration v to run, so the checks below follow from the case
    // table and need no conditions of their own.
    const auto ran = [&](int v) { return std::ranges::count(c.rerun, v) > 0; };
    // Migration 7 replaces this text even when it was edited. From version 5 it runs and the new
    // placeholder appears; from version 7 it does not and the edit stays.
    EXPECT_EQ(text_of("beneficiary_designation"),
              ran(7) ? "{{BENEFICIARY_DETAILS}}" : "edited beneficiary_designation");
    // Comparing two truth values checks both directions. From version 5, migration 3 is not
    // repeated, so age_based_vesting must still be missing; from version 1 it must be back. From
    // version 7 the asset assignment returns, from version 9 it does not.
    EXPECT_EQ(text_of("age_based_vesting").starts_with("Upon reaching"), ran(3));
    EXPECT_EQ(text_of("asset_assignment_other").starts_with("{{GRANTOR_NAME}}"), ran(9));
  }
}

// Codes stored before the key columns existed must survive the upgrade with their hash and their
// used state, and must show NULL in the new columns instead of an invented value.
TEST(Migrations, CodesOfAnEarlierFileKeepTheirRowsWithoutASealedKey) {
  TempDir dir;
  const std::string path = dir.file("keldravine.db");
  {
    // A file of version 9: the codes table as it was, with one used and one unused code.
    Connection conn = raw_connection(path);
    // Only these two tables exist in the file. Recording version 9 makes the opening start at
    // migration 10, so the old two-column recovery_codes is what gets extended.
    ASSERT_TRUE(conn.exec_batch(
        "CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL, description TEXT NOT NULL);"
        "CREATE TABLE recovery_codes (hash TEXT PRIMARY KEY, consumed INTEGER NOT NULL DEFAULT 0);"
        "INSERT INTO recovery_codes VALUES ('aa', 0), ('bb', 1);"
        "INSERT INTO schema_version VALUES (9, 'before', 'nine');"));
  }
  auto database = Database::open(path);
  ASSERT_TRUE(database) << database.error();
  auto held = (*database)->lock();
  Connection& conn = **held;
  EXPECT_EQ(current_schema_version(conn), kSchemaVersion);
  // The three IS NULL tests are joined by AND, so "unsealed" means that all three key columns are
  // empty; a value in just one of them would print "sealed". The number in the middle is the
  // consumed flag, which must stay 0 for aa and 1 for bb.
  auto rows = conn.query_all(
      "SELECT hash, consumed, key_salt IS NULL AND key_iterations IS NULL AND wrapped_recovery_key IS NULL "
      "FROM recovery_codes ORDER BY hash",
      {}, [](const Row& row) -> Result<std::string> {
        return KEL_TRY(row.text(0)) + " " + std::to_string(KEL_TRY(row.i64(1))) + " " +
               (KEL_TRY(row.flag(2)) ? "unsealed" : "sealed");
      });
  EXPECT_EQ(rows.value(), (std::vector<std::string>{"aa 0 unsealed", "bb 1 unsealed"}));
}

// A migration that fails must make the opening fail with SQLite's own message, and the recorded
// version must stay at the last one that succeeded, so that a later opening tries the same
// migration again.
TEST(Migrations, AFailedMigrationStopsTheOpeningAndIsNotRecorded) {
  TempDir dir;
  const std::string path = dir.file("keldravine.db");
  ASSERT_TRUE(Database::open(path));
  {
    // Version 7 recorded, but the table that migration 8 alters is gone.
    Connection conn = raw_connection(path);
    // Both changes are needed: without the deleted version rows migration 8 would not run, and
    // without the dropped table it would not fail.
    ASSERT_TRUE(conn.exec_batch("DROP TABLE amendment_clauses; DELETE FROM schema_version WHERE version > 7;"));
  }
  auto database = Database::open(path);
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error(), "no such table: amendment_clauses");

  // The failed opening returned no database, so the version is read through a raw connection,
  // which does not start the migrations again. Still 7 means that neither migration 8 nor a later
  // one was recorded.
  Connection conn = raw_connection(path);
  EXPECT_EQ(current_schema_version(conn), 7);
}

}  // namespace
}  // namespace keldravine::db
