// What the terms read of a trust, against a real database file.

#include "store/terms_sources.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "db/database.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::store {
namespace {

// These tests write rows into a fresh database file and check what the store's read functions
// return for trust t1. The fixture opens the database and keeps its connection held from SetUp
// until TearDown, so the inserts and the reads under test go through the same connection. Each
// test fills the tables with sql() and then reads either through sources() or by calling a read
// function directly. The encryption lock state is shared outside the fixture, so it is reset
// before and after each test to keep a key from reaching the next one.
class TermsSourcesTest : public ::testing::Test {
 protected:
  // A failed assertion here makes the framework skip the test body, which is why conn() can
  // dereference held_ without checking it. The trust row gives no established_date, so that column
  // stays NULL for the tests.
  void SetUp() override {
    encryption::reset_lock_state_for_tests();
    auto opened = db::Database::open(dir_.file("keldravine.db"));
    ASSERT_TRUE(opened) << opened.error();
    database_ = std::move(*opened);
    auto held = database_->lock();
    ASSERT_TRUE(held) << held.error();
    held_.emplace(std::move(*held));
    sql("INSERT INTO trusts (id, name, type, state, effective_date, created_at, updated_at) VALUES "
        "('t1', 'Oak Trust', 'living', 'OR', '2024-03-01', 'x', 'x')");
  }
  // The held connection is released here, while database_ still exists.
  void TearDown() override {
    held_.reset();
    encryption::reset_lock_state_for_tests();
  }

  db::Connection& conn() { return **held_; }
  // A failed ASSERT returns only from this helper. The test is marked as failed, but its body
  // carries on with the next statement.
  void sql(std::string_view statement, std::initializer_list<db::Bind> binds = {}) {
    auto done = conn().execute(statement, binds);
    ASSERT_TRUE(done) << done.error() << " in " << statement;
  }
  // EXPECT is used because ASSERT cannot return from a function that yields a value. After a
  // failed read the caller gets empty sources, so its checks fail normally instead of
  // dereferencing an error.
  records::PlaceholderSources sources() {
    auto read = read_placeholder_sources(conn(), "t1");
    EXPECT_TRUE(read) << read.error();
    return read.value_or(records::PlaceholderSources{});
  }

  // Members are destroyed in reverse order, so the directory must be declared first to outlive the
  // database file opened inside it.
  keldravine::testing::TempDir dir_;
  std::unique_ptr<db::Database> database_;
  std::optional<db::Held> held_;
};

TEST_F(TermsSourcesTest, PlaceholderSourcesHoldWhatIsStored) {
  sql("INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('other', 'Other', 'living', 'x', 'x')");
  sql("INSERT INTO grantors (id, trust_id, name, address, zip) VALUES ('g1', 't1', 'Ann', '1 Main St', '97201'), "
      "('g2', 't1', 'Bob', NULL, NULL), ('g9', 'other', 'Not Ours', NULL, NULL)");
  // Both versions of g1 carry the same name and must come back as one entry. The version of g9
  // belongs to another trust's grantor and must not appear.
  sql("INSERT INTO grantor_versions (id, grantor_id, version, name) VALUES ('v1', 'g1', 1, 'Ann Smith'), "
      "('v2', 'g1', 2, 'Ann Smith'), ('v3', 'g9', 1, 'Elsewhere')");
  // Two trustees have the primary role, and Tess, the first inserted, is the one expected.
  // Co-trustees are returned as a list, so both are kept.
  sql("INSERT INTO trustees (id, trust_id, name, role, phone, powers) VALUES ('p1', 't1', 'Tess', 'primary', '555', "
      "'no_bond'), ('p2', 't1', 'Second', 'primary', NULL, NULL), ('s1', 't1', 'Sam', 'successor', NULL, NULL), "
      "('c1', 't1', 'Cy', 'co_trustee', NULL, NULL), ('c2', 't1', 'Di', 'co_trustee', NULL, NULL)");
  sql("INSERT INTO beneficiaries (id, trust_id, name, percentage, is_primary, relationship, conditions) VALUES "
      "('b1', 't1', 'A', 60.5, 1, 'son', 'spendthrift'), ('b2', 't1', 'B', 40, 2, NULL, NULL), "
      "('b3', 't1', 'C', NULL, NULL, NULL, NULL)");
  // Name and powers are chosen separately: the expected result takes Pat from tp1 and veto from
  // tp2, so the two fields need not describe the same protector.
  sql("INSERT INTO trust_protectors (id, trust_id, name, powers) VALUES ('tp1', 't1', 'Pat', ''), "
      "('tp2', 't1', 'Quinn', 'veto')");
  sql("INSERT INTO assets (id, trust_id, name, type, value) VALUES ('house', 't1', 'House', 'real_estate', 150000), "
      "('car', 't1', 'Car', 'vehicle', 2550.5)");
  sql("INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('house', 'b1', 't1'), "
      "('house', 'b2', 't1')");
  sql("INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', '[]')");

  const auto s = sources();
  ASSERT_TRUE(s.trust);
  EXPECT_EQ(s.trust->name, "Oak Trust");
  EXPECT_EQ(s.trust->type, "living");
  EXPECT_EQ(s.trust->state, "OR");
  EXPECT_EQ(s.trust->effective_date, "2024-03-01");
  EXPECT_EQ(s.trust->established_date, std::nullopt);

  ASSERT_EQ(s.grantors.size(), 2u);
  EXPECT_EQ(s.grantors[0].id, "g1");
  EXPECT_EQ(s.grantors[0].name, "Ann");
  EXPECT_EQ(s.grantors[0].address, "1 Main St");
  EXPECT_EQ(s.grantors[0].zip, "97201");
  EXPECT_EQ(s.grantors[1].address, std::nullopt);
  EXPECT_EQ(s.grantor_version_names, std::vector<std::string>{"Ann Smith"});

  ASSERT_TRUE(s.primary_trustee);
  EXPECT_EQ(s.primary_trustee->name, "Tess");
  EXPECT_EQ(s.primary_trustee->phone, "555");
  EXPECT_EQ(s.primary_trustee->powers, "no_bond");
  EXPECT_EQ(s.successor_trustee_name, "Sam");
  EXPECT_EQ(s.co_trustee_names, (std::vector<std::string>{"Cy", "Di"}));

  ASSERT_EQ(s.beneficiaries.size(), 3u);
  EXPECT_EQ(s.beneficiaries[0].percentage, 60.5);
  EXPECT_EQ(s.beneficiaries[0].relationship, "son");
  EXPECT_EQ(s.beneficiaries[0].conditions, "spendthrift");
  // Only a stored 1 makes a primary.
  EXPECT_EQ(s.beneficiaries[0].is_primary, true);
  EXPECT_EQ(s.beneficiaries[1].is_primary, false);
  EXPECT_EQ(s.beneficiaries[2].is_primary, false);
  EXPECT_EQ(s.beneficiaries[2].percentage, std::nullopt);

  EXPECT_EQ(s.clause_configuration, "[]");
  EXPECT_EQ(s.protector_name, "Pat");
  EXPECT_EQ(s.protector_powers, "veto");
  // The sum mixes an integer and a real value: 150000 + 2550.5 = 152550.5.
  EXPECT_DOUBLE_EQ(s.total_asset_value, 152550.5);
  // An asset with no linked beneficiaries stays in the list with no names. House comes before Car,
  // so the order is not alphabetical.
  const std::vector<records::AssetAllocation> allocations = {{"House", {"A", "B"}}, {"Car", {}}};
  EXPECT_EQ(s.allocations, allocations);
}

TEST_F(TermsSourcesTest, PartsOnlySomePlaceholdersNeedAreLeftOutWhenTheyCannotBeRead) {
  // A blob where a text is wanted: the primary trustee and the first protector cannot be read.
  sql("INSERT INTO trustees (id, trust_id, name, role, address) VALUES ('p1', 't1', 'Tess', 'primary', X'00')");
  // The NULL name leaves only protector_name unset; the powers of the same row still come through.
  sql("INSERT INTO trust_protectors (id, trust_id, name, powers) VALUES ('tp1', 't1', NULL, 'veto')");
  auto s = sources();
  EXPECT_FALSE(s.primary_trustee);
  EXPECT_FALSE(s.protector_name);
  EXPECT_EQ(s.protector_powers, "veto");
  EXPECT_FALSE(s.clause_configuration);  // no configuration row

  // The others fail the read with the database layer's text.
  sql("INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't1', 'Ann')");
  sql("INSERT INTO grantor_versions (id, grantor_id, version, name) VALUES ('v1', 'g1', 1, NULL)");
  // The function is called directly because sources() would record the expected error as a test
  // failure.
  auto failed = read_placeholder_sources(conn(), "t1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Invalid column type Null at index: 0, name: name");

  // An unknown trust has no trust row and nothing else.
  auto nobody = read_placeholder_sources(conn(), "nobody");
  // The read succeeds although the NULL version name of t1 is still in the table, so another
  // trust's bad row does not affect it.
  ASSERT_TRUE(nobody) << nobody.error();
  EXPECT_FALSE(nobody->trust);
  EXPECT_TRUE(nobody->grantors.empty());
}

// The generator decides what of a personal value prints, where it opens it; the read hands it
// over as stored even while the key is held.
TEST_F(TermsSourcesTest, PersonalFieldsComeAsStored) {
  // The key is 64 hex digits, which is 32 bytes.
  const std::string key(64, 'a');
  auto address = encryption::encrypt_with_key_hex(key, "1 Secret Lane");
  auto phone = encryption::encrypt_with_key_hex(key, "555-0100");
  auto zip = encryption::encrypt_with_key_hex(key, "97201");
  auto relationship = encryption::encrypt_with_key_hex(key, "niece");  // as another installation may store it
  ASSERT_TRUE(address && phone && zip && relationship);
  sql("INSERT INTO grantors (id, trust_id, name, address) VALUES ('g1', 't1', 'Ann', ?)", {*address});
  sql("INSERT INTO trustees (id, trust_id, name, role, phone) VALUES ('p1', 't1', 'Tess', 'primary', ?)", {*phone});
  sql("INSERT INTO beneficiaries (id, trust_id, name, zip, relationship) VALUES ('b1', 't1', 'Kim', ?, ?)",
      {*zip, *relationship});

  // The values were encrypted with the key passed explicitly, so holding it matters only for the
  // read that follows. If the read decrypted anything, the comparisons with the ciphertext would
  // fail.
  encryption::set_stored_db_key(key);
  auto stored = sources();
  EXPECT_EQ(stored.grantors.at(0).address, *address);
  EXPECT_EQ(stored.grantors.at(0).name, "Ann");
  EXPECT_EQ(stored.primary_trustee->phone, *phone);
  EXPECT_EQ(stored.beneficiaries.at(0).zip, *zip);
  EXPECT_EQ(stored.beneficiaries.at(0).relationship, *relationship);
}

TEST_F(TermsSourcesTest, TemplatesAmendmentClausesAndTheTrustState) {
  sql("INSERT INTO templates (id, name, type, default_terms, required_fields, category, state_variations) VALUES "
      "('law', 'law', 'core', 'Default law', '', 'core', '{\"OR\":\"Oregon law\"}'), "
      "('plain', 'plain', 'core', 'Plain', '', 'core', NULL)");
  // The state variations come back as the stored JSON text, with no state picked out; a NULL
  // column gives no value.
  EXPECT_EQ(read_clause_template(conn(), "law"), (records::ClauseTemplate{"Default law", "{\"OR\":\"Oregon law\"}"}));
  EXPECT_EQ(read_clause_template(conn(), "plain"), (records::ClauseTemplate{"Plain", std::nullopt}));
  // A missing template is an error that callers can tell apart through is_not_found().
  auto missing = read_clause_template(conn(), "missing");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is_not_found());
  EXPECT_EQ(missing.error(), "Query returned no rows");

  sql("INSERT INTO amendments (id, trust_id, name, created_at) VALUES ('a_old', 't1', 'First', '2024-01-01'), "
      "('a_new', 't1', 'Second', '2024-06-01')");
  sql("INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, is_included_in_terms, "
      "created_at) VALUES ('k1', 'a_old', 'x', 'add', 'Old', 1, '2024-01-02'), "
      "('k2', 'a_new', 'x', 'add', 'Later', 1, '2024-06-03'), ('k3', 'a_new', 'x', 'add', 'Earlier', 1, "
      "'2024-06-02'), ('k4', 'a_new', 'x', 'add', 'Left out', 0, '2024-06-04')");
  // Amendments run newest first, but clauses within one run oldest first: Second (June) precedes
  // First (January), and Earlier (2 June) precedes Later (3 June) although it was inserted after
  // it. No single sort by clause date gives this order. The clause k4 is absent because its
  // is_included_in_terms is 0.
  const std::vector<records::IncludedAmendmentClause> expected = {
      {"Second", "Earlier"}, {"Second", "Later"}, {"First", "Old"}};
  EXPECT_EQ(read_included_amendment_clauses(conn(), "t1"), expected);

  // Unlike a missing template, an unknown trust yields no state rather than an error.
  EXPECT_EQ(read_trust_state(conn(), "t1"), "OR");
  EXPECT_EQ(read_trust_state(conn(), "nobody"), std::nullopt);
}

}  // namespace
}  // namespace keldravine::store
