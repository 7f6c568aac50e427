// Reading table rows into records: the column list comes from the field table, and each
// column is read by its field's kind with the database layer's own error texts.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/sqlite.hpp"
#include "records/trust.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::records {
namespace {

// Untyped columns keep whatever storage class a row was given, so rows that the application's
// own tables would refuse or convert can be shown too.
class RowReading : public ::testing::Test {
 protected:
  // Each test gets a fresh database file. A failed ASSERT here keeps the test body from running,
  // so no test works on an unopened connection or a missing table.
  void SetUp() override {
    auto opened = db::open_connection(dir_.file("rows.db"));
    ASSERT_TRUE(opened) << opened.error();
    conn_ = std::move(*opened);
    // The tables must hold every column that select_columns asks for, or the SELECT in
    // store_and_read fails. The indexes in the expected errors count places in that SELECT list,
    // not in these tables.
    auto made = conn_.exec_batch(
        "CREATE TABLE trusts (id, name, type, state, created_at, updated_at, established_date, effective_date, "
        "terms, is_draft, is_encrypted, trust_settings, terms_notarized);"
        "CREATE TABLE beneficiaries (id, trust_id, name, relationship, date_of_birth, address, city, state, zip, "
        "email, phone, percentage, is_primary, conditions, created_at, updated_at);"
        "CREATE TABLE assets (id, trust_id, name, type, description, value, account_number, institution, location, "
        "allocated_to, notes, address, city, state, zip, created_at, updated_at);"
        "CREATE TABLE documents (id, trust_id, name, type, file_path, file_hash, is_notarized, notarization_date, "
        "notarization_doc, created_at, updated_at);"
        "CREATE TABLE meeting_minutes (id, trust_id, name, meeting_date, meeting_time, meeting_type, location, "
        "attendees, agenda, discussion, decisions, votes_for, votes_against, votes_abstain, action_items, "
        "next_meeting_date, conducted_by, notes, created_at, updated_at);"
        "CREATE TABLE trust_protectors (id, trust_id, name, role, phone, email, address, city, state, zip, contact, "
        "powers, conditions, created_at, updated_at);"
        "CREATE TABLE grantor_versions (id, grantor_id, version, name, address, city, state, zip, email, phone, "
        "conditions, created_at);");
    ASSERT_TRUE(made) << made.error();
  }

  // Stores one row (columns not named are NULL) and reads the table back.
  template <Record T>
  Result<std::vector<T>> store_and_read(const std::string& table, const std::string& columns,
                                        const std::string& values) {
    // The table is emptied first because the case loops call this repeatedly and then look at
    // front(), which must be the row just stored. EXPECT is used because ASSERT works only in a
    // function that returns void.
    auto cleared = conn_.execute("DELETE FROM " + table);
    EXPECT_TRUE(cleared) << cleared.error();
    auto stored = conn_.execute("INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")");
    EXPECT_TRUE(stored) << stored.error();
    // The whole column list is selected, also what the INSERT left out, so a required field that
    // the caller did not name makes the read fail. An error from read_row comes back as the error
    // of query_all.
    return conn_.query_all("SELECT " + select_columns<T>() + " FROM " + table, {},
                           [](const db::Row& row) { return read_row<T>(row); });
  }

  // Members are destroyed in reverse order, so conn_ goes before the directory that holds its
  // file.
  testing::TempDir dir_;
  db::Connection conn_;
};

// An integer is accepted for a double (50 reads as 50.0), but the text '50' is not turned into a
// number, nor the real 1.0 into a flag. A flag takes an integer, and 2 reads as true. NULL is an
// error only where the field is required: name fails, while percentage, is_primary and email stay
// empty.
TEST_F(RowReading, BeneficiaryNumbersFlagsAndNulls) {
  struct Case {
    const char* values;  // percentage, is_primary, name, email
    std::string error;   // empty: the row reads
    std::optional<double> percentage;
    std::optional<bool> is_primary;
  };
  // Index 11 for percentage is its place, counted from zero, in the full select list (id 0,
  // trust_id 1, name 2, email 9), although the INSERT names it third. X'FF' cast to text is a byte
  // that UTF-8 never uses: the storage class is right, and the failure comes from the text
  // conversion.
  const Case cases[] = {
      {"50, 0, 'Ann', NULL", "", 50.0, false},
      {"33.5, 1, 'Ann', NULL", "", 33.5, true},
      {"NULL, 2, 'Ann', NULL", "", std::nullopt, true},
      {"NULL, NULL, 'Ann', NULL", "", std::nullopt, std::nullopt},
      {"'50', 1, 'Ann', NULL", "Invalid column type Text at index: 11, name: percentage"},
      {"50, 1.0, 'Ann', NULL", "Invalid column type Real at index: 12, name: is_primary"},
      {"50, '1', 'Ann', NULL", "Invalid column type Text at index: 12, name: is_primary"},
      {"50, 1, NULL, NULL", "Invalid column type Null at index: 2, name: name"},
      {"50, 1, 7, NULL", "Invalid column type Integer at index: 2, name: name"},
      {"50, 1, 'Ann', 5", "Invalid column type Integer at index: 9, name: email"},
      {"50, 1, 'Ann', CAST(X'FF' AS TEXT)",
       "Conversion error from type Text at index: 9, invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const auto& c : cases) {
    auto rows = store_and_read<Beneficiary>("beneficiaries", "id, trust_id, percentage, is_primary, name, email",
                                            std::string("'b', 't', ") + c.values);
    if (!c.error.empty()) {
      ASSERT_FALSE(rows) << c.values;
      EXPECT_EQ(rows.error(), c.error) << c.values;
      continue;
    }
    ASSERT_TRUE(rows) << c.values << ": " << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    const Beneficiary& b = rows->front();
    EXPECT_EQ(b.percentage, c.percentage) << c.values;
    EXPECT_EQ(b.is_primary, c.is_primary) << c.values;
    EXPECT_EQ(b.name, "Ann");
    EXPECT_FALSE(b.email);
    EXPECT_FALSE(b.created_at);
  }
}

// The column is called type in SQL, but the members are asset_type and doc_type. The stored
// integer 1500 also arrives as the double 1500.0.
TEST_F(RowReading, TypeColumnsFillTheRenamedFields) {
  auto assets = store_and_read<Asset>("assets", "id, trust_id, name, type, value", "'a', 't', 'House', 'real_estate', 1500");
  ASSERT_TRUE(assets) << assets.error();
  EXPECT_EQ(assets->front().asset_type, "real_estate");
  EXPECT_EQ(assets->front().value, 1500.0);
  EXPECT_FALSE(assets->front().address);

  auto documents = store_and_read<Document>("documents", "id, trust_id, name, type, is_notarized",
                                            "'d', 't', 'Deed', 'deed', 0");
  ASSERT_TRUE(documents) << documents.error();
  EXPECT_EQ(documents->front().doc_type, "deed");
  EXPECT_EQ(documents->front().is_notarized, false);
}

TEST_F(RowReading, MeetingVoteCountsStayWithin32Bits) {
  struct Case {
    const char* values;  // name, votes_for, votes_against
    std::string error;
  };
  // Both ends of the range are allowed: 2147483647 and -2147483648 read, and one step lower,
  // -2147483649, is refused. SQLite integers have 64 bits, so 3000000000 is stored as it is and
  // fails on the range, while 3.5 fails on its storage class.
  const Case cases[] = {
      {"NULL, 3, NULL", ""},
      {"'Annual', 2147483647, -2147483648", ""},
      {"NULL, 3000000000, NULL", "Integer 3000000000 out of range at index 11"},
      {"NULL, -2147483649, NULL", "Integer -2147483649 out of range at index 11"},
      {"NULL, 3.5, NULL", "Invalid column type Real at index: 11, name: votes_for"},
  };
  for (const auto& c : cases) {
    auto rows = store_and_read<MeetingMinute>("meeting_minutes",
                                              "id, trust_id, meeting_date, name, votes_for, votes_against",
                                              std::string("'m', 't', '2026-01-02', ") + c.values);
    if (!c.error.empty()) {
      ASSERT_FALSE(rows) << c.values;
      EXPECT_EQ(rows.error(), c.error);
      continue;
    }
    ASSERT_TRUE(rows) << c.values << ": " << rows.error();
    EXPECT_EQ(rows->front().meeting_date, "2026-01-02");
  }
  auto unnamed = store_and_read<MeetingMinute>("meeting_minutes", "id, trust_id, meeting_date", "'m', 't', '2026-01-02'");
  ASSERT_TRUE(unnamed) << unnamed.error();
  EXPECT_FALSE(unnamed->front().name);
  EXPECT_FALSE(unnamed->front().votes_for);

  // Unlike name and votes_for, meeting_date is required, so a row without it is refused.
  auto no_date = store_and_read<MeetingMinute>("meeting_minutes", "id, trust_id", "'m', 't'");
  ASSERT_FALSE(no_date);
  EXPECT_EQ(no_date.error(), "Invalid column type Null at index: 3, name: meeting_date");
}

// Whether a column may be NULL depends on the record, not on the column's name: name is required
// in Beneficiary but optional in TrustProtector and GrantorVersion, and created_at is optional in
// Beneficiary but required in GrantorVersion.
TEST_F(RowReading, RequiredFieldsDifferByRecord) {
  auto protector = store_and_read<TrustProtector>("trust_protectors", "id, trust_id", "'p', 't'");
  ASSERT_TRUE(protector) << protector.error();
  EXPECT_FALSE(protector->front().name);

  auto version = store_and_read<GrantorVersion>("grantor_versions", "id, grantor_id, version, created_at",
                                                "'v', 'g', 2, '2026-01-02T03:04:05+00:00'");
  ASSERT_TRUE(version) << version.error();
  EXPECT_EQ(version->front().version, 2);
  EXPECT_FALSE(version->front().name);

  auto untimed = store_and_read<GrantorVersion>("grantor_versions", "id, grantor_id, version", "'v', 'g', 2");
  ASSERT_FALSE(untimed);
  EXPECT_EQ(untimed.error(), "Invalid column type Null at index: 11, name: created_at");
}

// A statement that selects some of a record's columns reads them into the named members by
// their kinds; the first column that does not read ends it with the row reader's text.
TEST_F(RowReading, SelectedColumnsIntoNamedMembers) {
  ASSERT_TRUE(conn_.execute("INSERT INTO trusts (id, name, type, state) VALUES ('t', 'Oak', 'living', NULL)"));
  auto read = [&](const std::string& columns) {
    return conn_.query_row("SELECT " + columns + " FROM trusts", {}, [](const db::Row& row) -> Result<Trust> {
      Trust trust;
      // Members are matched to columns by position, not by name: the third selected value goes to
      // type, and the fourth, a literal with no table column behind it, to effective_date. The
      // order here must therefore follow the order of the SELECT.
      KEL_TRY_STATUS(read_members(row, trust, &Trust::name, &Trust::state, &Trust::type, &Trust::effective_date));
      return trust;
    });
  };
  auto trust = read("name, state, type, 'today'");
  ASSERT_TRUE(trust) << trust.error();
  EXPECT_EQ(trust->name, "Oak");
  EXPECT_FALSE(trust->state);
  EXPECT_EQ(trust->type, "living");
  EXPECT_EQ(trust->effective_date, "today");

  // SQLite names a bare expression after its text, so the literal 7 is reported under the name 7,
  // with its index in this short list and not its place in the record.
  auto refused = read("name, state, 7, 'today'");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid column type Integer at index: 2, name: 7");
}

TEST_F(RowReading, TrustFlagsAndTheNotarizedColumn) {
  const std::string columns = "id, name, type, created_at, updated_at, is_draft, is_encrypted, terms_notarized";
  struct Case {
    const char* values;  // is_draft, is_encrypted, terms_notarized
    std::string error;
    bool is_draft = false;
    std::optional<bool> terms_notarized;
  };
  // The two plain flags are strict: a NULL is_draft or a text in is_encrypted fails the whole row.
  // For terms_notarized NULL reads as false, not as empty, and a nonzero integer such as -3 reads
  // as true.
  const Case cases[] = {
      {"1, 0, NULL", "", true, false},
      {"0, 0, 1", "", false, true},
      {"5, 0, -3", "", true, true},
      // A notarized marker that is no 32-bit whole number is left out; the trust still reads.
      {"1, 0, 3000000000", "", true, std::nullopt},
      {"1, 0, 'yes'", "", true, std::nullopt},
      {"1, 0, 0.5", "", true, std::nullopt},
      {"NULL, 0, 0", "Invalid column type Null at index: 9, name: is_draft"},
      {"1, '0', 0", "Invalid column type Text at index: 10, name: is_encrypted"},
  };
  for (const auto& c : cases) {
    auto rows = store_and_read<Trust>("trusts", columns, std::string("'t', 'Rose', 'revocable', 'c', 'u', ") + c.values);
    if (!c.error.empty()) {
      ASSERT_FALSE(rows) << c.values;
      EXPECT_EQ(rows.error(), c.error);
      continue;
    }
    ASSERT_TRUE(rows) << c.values << ": " << rows.error();
    EXPECT_EQ(rows->front().is_draft, c.is_draft) << c.values;
    EXPECT_EQ(rows->front().terms_notarized, c.terms_notarized) << c.values;
    EXPECT_FALSE(rows->front().state);
  }
}

}  // namespace
}  // namespace keldravine::records
