// The terms of a trust as the commands generate them: what the store reads of a real database
// file, through the generator.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "commands/trusts_support.hpp"
#include "db/database.hpp"
#include "db/template_seed.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "store/terms_sources.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::services {
namespace {

// The blank that filled terms show where a key has no value at all, such as {{NO_SUCH_KEY}}. A key
// whose value is empty text fills as nothing instead, so the tests below keep kU and "" strictly
// apart.
const std::string kU = "_____________________";

// The terms steps over one held connection: the commands' shared step, and the store read and
// generator function under each of its parts.
class TermsService {
 public:
  // Keeps a reference, so the connection must outlive the object. The fixture's terms() builds a
  // fresh one for each call over the connection it holds for the whole test.
  explicit TermsService(db::Connection& conn) : conn_(conn) {}

  Result<std::string> generate_terms(std::string_view trust_id) {
    return commands::detail::generate_terms(conn_, trust_id);
  }
  Result<std::string> generate_final_terms_with_values(std::string_view trust_id, bool reveal) {
    return commands::detail::generate_filled_terms(conn_, trust_id, reveal);
  }
  // The state is matched against the template's own variations. No trust is read here, so a test
  // can try states that no stored trust has.
  Result<std::string> get_default_terms(std::string_view clause_id, const std::optional<std::string>& state) {
    return terms::default_terms(KEL_TRY(store::read_clause_template(conn_, clause_id)), state);
  }
  auto get_included_amendment_clauses(std::string_view trust_id) {
    return store::read_included_amendment_clauses(conn_, trust_id);
  }
  Result<PlaceholderMap> build_entity_data(std::string_view trust_id, bool reveal) {
    return commands::detail::placeholder_values(conn_, trust_id, reveal);
  }
  // Decrypts a value that looks encrypted with the held key, as the store does on a reveal.
  static std::string maybe_decrypt(std::string_view value) { return encryption::decrypt_field_with_stored_key(value); }

 private:
  db::Connection& conn_;
};

// Each test gets its own database file with one trust, "t1", a living trust in CA. Tests then
// write rows with plain SQL and read them back through terms(), on the same held connection.
class TermsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The held key is state of the process, not of the fixture. A key left by an earlier test
    // would change what a reveal shows, so it is cleared before each test and again after it.
    encryption::reset_lock_state_for_tests();
    auto opened = db::Database::open(dir_.file("keldravine.db"));
    ASSERT_TRUE(opened) << opened.error();
    database_ = std::move(*opened);
    auto held = database_->lock();
    ASSERT_TRUE(held) << held.error();
    // The held lock moves into a member so that it lasts for the whole test; conn() may be called
    // only while held_ has a value.
    held_.emplace(std::move(*held));
    add_trust("t1", "Family Trust", "living", "CA");
  }
  void TearDown() override {
    // Gives the connection back before the database object it came from is destroyed with the
    // fixture.
    held_.reset();
    encryption::reset_lock_state_for_tests();
  }

  // The first star opens the optional, the second reaches the connection through the held lock.
  db::Connection& conn() { return **held_; }
  TermsService terms() { return TermsService(conn()); }

  // A failed ASSERT in a helper returns from the helper only and the test goes on, so the
  // statement is printed to show which setup step broke. An empty optional among the binds is
  // stored as NULL.
  void sql(std::string_view statement, std::initializer_list<db::Bind> binds = {}) {
    auto done = conn().execute(statement, binds);
    ASSERT_TRUE(done) << done.error() << " in " << statement;
  }

  // Pass std::nullopt as the state for a trust without one. The two dates columns are the same for
  // every trust added here, so no test can rely on them for order.
  void add_trust(const std::string& id, const std::string& name, const std::string& type,
                 std::optional<std::string> state) {
    sql("INSERT INTO trusts (id, name, type, state, created_at, updated_at) VALUES (?, ?, ?, ?, "
        "'2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00')",
        {id, name, type, state});
  }
  // The id doubles as the name. Without variations the column is NULL and the default text holds
  // for every state.
  void add_template(const std::string& id, const std::string& text, std::optional<std::string> variations = {}) {
    sql("INSERT INTO templates (id, name, type, default_terms, required_fields, category, state_variations) "
        "VALUES (?, ?, 'core', ?, '', 'core', ?)",
        {id, id, text, variations});
  }
  // Replaces the trust's earlier configuration, which lets the case loops call it again and again.
  // The text is stored unchecked, so tests can also put broken JSON in the row.
  void configure(const std::string& clauses, const std::string& trust = "t1") {
    sql("INSERT OR REPLACE INTO trust_clause_configs (trust_id, clauses) VALUES (?, ?)", {trust, clauses});
  }
  // A failure is reported but does not stop the test. The "<failed>" text then makes the
  // comparison fail as well, where an empty string could pass for terms without clauses.
  std::string raw(const std::string& trust = "t1") {
    auto text = terms().generate_terms(trust);
    EXPECT_TRUE(text) << text.error();
    return text.value_or("<failed>");
  }
  // Returns a copy, which callers index with map[key]. That adds an empty value for a missing key,
  // so "absent" and "empty" look alike there; a test that needs absence must use contains().
  PlaceholderMap values(const std::string& trust = "t1", bool reveal = false) {
    auto map = terms().build_entity_data(trust, reveal);
    EXPECT_TRUE(map) << map.error();
    return map.value_or(PlaceholderMap{});
  }

  // Members are destroyed in reverse order: the held lock first, then the database, and the
  // directory with the file last. Keep this order when adding members.
  testing::TempDir dir_;
  std::unique_ptr<db::Database> database_;
  std::optional<db::Held> held_;
};

// The body must hold at least one field, because the comma before it is always written. For
// example, "clause_id":"c_one" becomes {"is_included":true,"clause_id":"c_one"}.
std::string item(const std::string& body) { return "{\"is_included\":true," + body + "}"; }

// Raw terms are the included clauses sorted by order, each followed by an empty line, with
// placeholders left as they are.
TEST_F(TermsServiceTest, ConfigurationDecidesWhichClausesAppearAndInWhatOrder) {
  add_template("c_one", "One {{TRUST_NAME}}");
  add_template("c_two", "Two");
  add_template("c_three", "Three");
  struct Case {
    const char* name;
    std::string clauses;
    std::string expected;
  };
  // Orders are cut to 32 signed bits before sorting: 4294967297 is 2^32 + 1 and becomes 1, while
  // 2147483648 becomes -2147483648 and sorts first. A missing order, a fraction or a string counts
  // as 0, and equal orders keep their place in the array. Custom text of two spaces still counts
  // as text, and with custom text the clause id need not name a template, as "no_such" shows.
  const Case cases[] = {
      {"orders 3,1,2", "[" + item("\"clause_id\":\"c_three\",\"order\":3") + "," +
                           item("\"clause_id\":\"c_one\",\"order\":1") + "," +
                           item("\"clause_id\":\"c_two\",\"order\":2") + "]",
       "One {{TRUST_NAME}}\n\nTwo\n\nThree\n\n"},
      {"equal orders keep array order", "[" + item("\"clause_id\":\"c_two\",\"order\":1") + "," +
                                            item("\"clause_id\":\"c_one\",\"order\":1") + "]",
       "Two\n\nOne {{TRUST_NAME}}\n\n"},
      {"4294967297 sorts as 1, 2147483648 first", "[" + item("\"clause_id\":\"c_one\",\"order\":2") + "," +
                                                      item("\"clause_id\":\"c_two\",\"order\":4294967297") + "," +
                                                      item("\"clause_id\":\"c_three\",\"order\":2147483648") + "]",
       "Three\n\nTwo\n\nOne {{TRUST_NAME}}\n\n"},
      {"2.0 and \"3\" count as 0", "[" + item("\"clause_id\":\"c_one\",\"order\":1") + "," +
                                       item("\"clause_id\":\"c_two\",\"order\":2.0") + "," +
                                       item("\"clause_id\":\"c_three\",\"order\":\"3\"") + "]",
       "Two\n\nThree\n\nOne {{TRUST_NAME}}\n\n"},
      {"only JSON true includes",
       "[{\"clause_id\":\"c_one\",\"is_included\":false},{\"clause_id\":\"c_one\"},"
       "{\"clause_id\":\"c_one\",\"is_included\":1},{\"clause_id\":\"c_one\",\"is_included\":\"true\"},"
       "5,\"c_one\",null," +
           item("\"clause_id\":\"c_two\",\"unknown\":[1]") + "]",
       "Two\n\n"},
      {"same clause twice", "[" + item("\"clause_id\":\"c_two\"") + "," + item("\"clause_id\":\"c_two\"") + "]",
       "Two\n\nTwo\n\n"},
      {"custom text wins unless empty or not a string",
       "[" + item("\"clause_id\":\"c_one\",\"custom_text\":\"Mine\",\"order\":1") + "," +
           item("\"clause_id\":\"c_two\",\"custom_text\":\"\",\"order\":2") + "," +
           item("\"clause_id\":\"c_three\",\"custom_text\":null,\"order\":3") + "," +
           item("\"clause_id\":\"c_three\",\"custom_text\":7,\"order\":4") + "," +
           item("\"clause_id\":\"c_two\",\"custom_text\":\"  \",\"order\":5") + "," +
           item("\"clause_id\":\"no_such\",\"custom_text\":\"Own\",\"order\":6") + "]",
       "Mine\n\nTwo\n\nThree\n\nThree\n\n  \n\nOwn\n\n"},
      {"key order inside items is free", "[{\"order\":1,\"is_included\":true,\"clause_id\":\"c_two\"}]", "Two\n\n"},
      {"empty array", "[]", ""},
  };
  for (const auto& c : cases) {
    // Each case overwrites the row of the one before, so the cases do not depend on their
    // sequence.
    configure(c.clauses);
    EXPECT_EQ(raw(), c.expected) << c.name;
  }
}

TEST_F(TermsServiceTest, GenerationFailuresCarryTheLayerTexts) {
  add_template("c_one", "One");
  EXPECT_EQ(terms().generate_terms("t1").error(), "Query returned no rows");  // no configuration row
  // An unknown trust gives the same text as a trust without a configuration; a caller cannot tell
  // the two apart by the error.
  EXPECT_EQ(terms().generate_terms("nobody").error(), "Query returned no rows");

  // One missing template fails the whole text. The clause that could be read, c_one, is not
  // returned on its own.
  configure("[" + item("\"clause_id\":\"c_one\"") + "," + item("\"clause_id\":\"missing\"") + "]");
  EXPECT_EQ(terms().generate_terms("t1").error(), "Query returned no rows");
  configure("[" + item("\"custom_text\":\"\"") + "]");  // the empty id names no template either
  EXPECT_EQ(terms().generate_terms("t1").error(), "Query returned no rows");
  EXPECT_EQ(terms().generate_final_terms_with_values("t1", false).error(), "Query returned no rows");

  // In turn: an object instead of an array, text after the array, no JSON, and nothing at all.
  // Here it only matters that each fails with some message; the exact words are checked for the
  // object alone, below.
  for (const char* bad : {"{\"a\":1}", "[] x", "not json", ""}) {
    configure(bad);
    auto failed = terms().generate_terms("t1");
    ASSERT_FALSE(failed) << bad;
    EXPECT_FALSE(failed.error().empty());
  }
  configure("{\"a\":1}");
  EXPECT_EQ(terms().generate_terms("t1").error(), "invalid type: map, expected a sequence");
}

// A variation replaces the default only when it is a string under exactly the trust's state.
// Unreadable variations, or a list instead of an object, fall back to the default and do not fail
// the generation.
TEST_F(TermsServiceTest, StateVariationsReplaceTheTemplateTextForTheTrustState) {
  add_template("law", "Default law", R"({"CA":"California law","TX":7,"NY":""})");
  add_template("law_bad", "Default bad", "not json");
  add_template("law_list", "Default list", "[\"CA\"]");
  configure("[" + item("\"clause_id\":\"law\"") + "]");
  EXPECT_EQ(raw(), "California law\n\n");

  struct Case {
    std::optional<std::string> state;
    std::string clause_id;
    std::string expected;
  };
  // For "law", TX holds a number and is passed over, but NY holds an empty string, which counts,
  // so the clause is empty. Custom text works the other way: an empty one falls back to the
  // template. "ca" does not match "CA", as case matters.
  const Case cases[] = {
      {"CA", "law", "California law"}, {"TX", "law", "Default law"},  {"NY", "law", ""},
      {"ca", "law", "Default law"},    {"FL", "law", "Default law"},  {std::nullopt, "law", "Default law"},
      {"CA", "law_bad", "Default bad"}, {"CA", "law_list", "Default list"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terms().get_default_terms(c.clause_id, c.state).value_or("<failed>"), c.expected)
        << c.state.value_or("(none)") << " " << c.clause_id;
  }
  // The same rule seen through the full generation: a NULL state in the trust's row leads to the
  // default text.
  add_trust("t_none", "No State", "living", std::nullopt);
  configure("[" + item("\"clause_id\":\"law\"") + "]", "t_none");
  EXPECT_EQ(raw("t_none"), "Default law\n\n");
}

// Amendments come newest first, but the clauses inside one amendment come oldest first. A clause
// with is_included_in_terms 0 is left out.
TEST_F(TermsServiceTest, IncludedAmendmentClausesFollowNewestAmendmentFirst) {
  add_template("c_one", "One");
  // The large order shows that configured clauses stay ahead of the amendments even with a high
  // number.
  configure("[" + item("\"clause_id\":\"c_one\",\"order\":999999") + "]");
  sql("INSERT INTO amendments (id, trust_id, name, created_at) VALUES ('a_old', 't1', 'First', "
      "'2024-01-01T00:00:00+00:00'), ('a_new', 't1', 'Second {{TRUST_NAME}}', '2024-06-01T00:00:00+00:00')");
  // Rows are written out of time order on purpose: k2 is stored before k3 but is a day younger, so
  // "New earlier" must still come before "New later". Without that, insertion order would pass as
  // well.
  sql("INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, is_included_in_terms, "
      "created_at) VALUES "
      "('k1', 'a_old', 'x', 'add', 'Old clause', 1, '2024-01-02T00:00:00+00:00'),"
      "('k2', 'a_new', 'x', 'add', 'New later', 1, '2024-06-03T00:00:00+00:00'),"
      "('k3', 'a_new', 'x', 'add', 'New earlier', 1, '2024-06-02T00:00:00+00:00'),"
      "('k4', 'a_new', 'x', 'add', 'Left out', 0, '2024-06-04T00:00:00+00:00')");
  // Every clause carries its own heading, so an amendment with two clauses is named twice. The
  // heading starts with a line feed of its own, on top of the empty line that ends the clause
  // before it.
  const std::string expected =
      "One\n\n"
      "\n--- Amendment: Second {{TRUST_NAME}} ---\n\nNew earlier\n\n"
      "\n--- Amendment: Second {{TRUST_NAME}} ---\n\nNew later\n\n"
      "\n--- Amendment: First ---\n\nOld clause\n\n";
  EXPECT_EQ(raw(), expected);

  // Placeholders in an amendment's name are filled too, not just those in clause text.
  auto filled = terms().generate_final_terms_with_values("t1", false);
  ASSERT_TRUE(filled) << filled.error();
  EXPECT_NE(filled->find("--- Amendment: Second Family Trust ---"), std::string::npos);

  // One unreadable clause drops them all; the terms still generate.
  sql("INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, is_included_in_terms, "
      "created_at) VALUES ('k5', 'a_old', 'x', 'add', NULL, 1, '2024-01-03T00:00:00+00:00')");
  // The read itself reports the failure; it is the generation that goes on without amendments. A
  // caller of the read must therefore check its result.
  EXPECT_FALSE(terms().get_included_amendment_clauses("t1"));
  EXPECT_EQ(raw(), "One\n\n");

  // With no configured clause the amendments still appear, so empty configuration does not mean
  // empty terms. The unreadable row has to go first, or it would drop them all again.
  configure("[]");
  sql("DELETE FROM amendment_clauses WHERE id = 'k5'");
  EXPECT_EQ(raw(), "\n--- Amendment: Second {{TRUST_NAME}} ---\n\nNew earlier\n\n"
                   "\n--- Amendment: Second {{TRUST_NAME}} ---\n\nNew later\n\n"
                   "\n--- Amendment: First ---\n\nOld clause\n\n");
}

TEST_F(TermsServiceTest, RawTermsKeepPlaceholdersWhileFilledTermsFillOrBlankThem) {
  // Makes the date surely NULL. The key then exists with an empty value, which fills as nothing
  // and not as the blank line.
  sql("UPDATE trusts SET effective_date = NULL WHERE id = 't1'");
  configure("[" + item("\"custom_text\":\"{{TRUST_NAME}} | {{EFFECTIVE_DATE}} | {{NO_SUCH_KEY}} | {{}} | "
                       "{{A B}} | {{{TRUST_NAME}}} | {{{NOPE}}} | {{ÜBER}}\"") +
            "]");
  EXPECT_EQ(raw(), "{{TRUST_NAME}} | {{EFFECTIVE_DATE}} | {{NO_SUCH_KEY}} | {{}} | {{A B}} | {{{TRUST_NAME}}} | "
                   "{{{NOPE}}} | {{ÜBER}}\n\n");
  auto filled = terms().generate_final_terms_with_values("t1", false);
  ASSERT_TRUE(filled) << filled.error();
  // An empty pair of braces and a name with a space are no placeholders and stay as written. Of
  // three braces the inner two are taken, which leaves one on each side: {{{TRUST_NAME}}} becomes
  // {Family Trust}. A name with a letter outside ASCII does count, and being unknown it gets the
  // blank.
  EXPECT_EQ(*filled, "Family Trust |  | " + kU + " | {{}} | {{A B}} | {Family Trust} | {" + kU + "} | " + kU +
                         "\n\n");
}

TEST_F(TermsServiceTest, PlaceholderValuesOfAnEmptyTrustAndOfAnUnknownId) {
  // What is there before any row is found. An unknown trust id is no error here, unlike in the
  // generation, which fails for lack of a configuration. The whole map is compared, so a new key
  // that is always set must be added to this list.
  const PlaceholderMap common = {
      {"GRANTOR_NAME", ""},
      {"GRANTOR_VERSION_NAME", ""},
      {"CO_TRUSTEE_NAMES", kU},
      {"BENEFICIARY_LIST", kU},
      {"REMAINDER_DISTRIBUTION", "the Primary Beneficiary"},
      {"VESTING_AGE", "25"},
      {"TOTAL_ASSET_VALUE", "$0.00"},
      {"ASSET_ALLOCATION", "No specific asset allocations designated."},
  };
  EXPECT_EQ(values("nobody"), common);

  sql("UPDATE trusts SET effective_date = '2024-02-03' WHERE id = 't1'");
  PlaceholderMap with_trust = common;
  // insert() leaves existing keys alone, so it can add keys but could not change a value from the
  // common set; an override would need an assignment. These keys exist only once the trust's row
  // is found.
  with_trust.insert({
      {"TRUST_NAME", "Family Trust"},
      {"TRUST_TYPE", "living"},
      {"TRUST_STATE", "CA"},
      {"GOVERNING_STATE", "CA"},
      {"EFFECTIVE_DATE", "2024-02-03"},
      {"ESTABLISHED_DATE", ""},
      {"REVOCABILITY_STATEMENT", "revocable"},
      {"REVOCABILITY_LANGUAGE", "expressly retains"},
      {"REVOCABILITY_POWER", "to amend, revoke, or terminate this Trust"},
  });
  EXPECT_EQ(values(), with_trust);
}

// Names join all grantors, while address and city come from the first one alone: Bob's "2 Side St"
// does not show up.
TEST_F(TermsServiceTest, GrantorNamesAndVersionNames) {
  sql("INSERT INTO grantors (id, trust_id, name, address, city) VALUES ('g_a', 't1', 'Ann', '1 Main St', "
      "'Springfield'), ('g_b', 't1', 'Bob', '2 Side St', NULL)");
  auto map = values();
  EXPECT_EQ(map["GRANTOR_NAME"], "Ann, Bob");
  EXPECT_EQ(map["GRANTOR_VERSION_NAME"], "Ann, Bob");
  EXPECT_EQ(map["GRANTOR_ADDRESS"], "1 Main St");
  EXPECT_EQ(map["GRANTOR_CITY"], "Springfield");
  EXPECT_EQ(map["GRANTOR_ZIP"], kU);  // a field left blank takes the blank of a missing value

  // Without versions the version names repeat the grantors' names. As soon as one grantor has a
  // version, the list is built from versions alone, so Bob, who has none, drops out.
  sql("INSERT INTO grantor_versions (id, grantor_id, version, name) VALUES ('v1', 'g_a', 1, 'Ann')");
  EXPECT_EQ(values()["GRANTOR_VERSION_NAME"], "Ann");
  // Versions 1 and 3 bear the same name, which is listed once.
  sql("INSERT INTO grantor_versions (id, grantor_id, version, name) VALUES ('v2', 'g_a', 2, 'Ann Smith'), "
      "('v3', 'g_a', 3, 'Ann')");
  EXPECT_EQ(values()["GRANTOR_VERSION_NAME"], "Ann, Ann Smith");

  // A version without a name fails the whole map instead of being skipped.
  sql("INSERT INTO grantor_versions (id, grantor_id, version, name) VALUES ('v4', 'g_b', 1, NULL)");
  auto failed = terms().build_entity_data("t1", false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Invalid column type Null at index: 0, name: name");
  // The clause has no placeholder, yet the filled terms fail with the same error: the values are
  // gathered whether the text needs them or not.
  configure("[" + item("\"custom_text\":\"x\"") + "]");
  EXPECT_EQ(terms().generate_final_terms_with_values("t1", false).error(), failed.error());
}

// Two trustees have the role 'primary' and the first stored one gives the values. Its powers
// choose two texts: "make_distributions" selects the HEMS standard, and "bond_waived" or "no_bond"
// waives the bond. NULL powers and the word "Distribution" select neither.
TEST_F(TermsServiceTest, TrusteeKeysFollowThePrimaryTrusteeAndItsPowers) {
  struct Case {
    std::optional<std::string> powers;
    std::string standard, bond;
  };
  const std::string hems = "health, education, maintenance, and support (HEMS)";
  const std::string sole = "sole discretion of the Trustee";
  const std::string waived = "No bond shall be required of any Trustee in any jurisdiction.";
  const std::string may = "Bond may be required in accordance with applicable state law.";
  const Case cases[] = {
      {"make_distributions,bond_waived", hems, waived},
      {"no_bond", sole, waived},
      {std::nullopt, sole, may},
      {"Distribution", sole, may},
  };
  for (const auto& c : cases) {
    // Clears the rows of the case before, which used the same ids.
    sql("DELETE FROM trustees");
    sql("INSERT INTO trustees (id, trust_id, name, role, phone, powers) VALUES ('p1', 't1', 'Tess', 'primary', "
        "'555', ?), ('p2', 't1', 'Second Primary', 'primary', '999', NULL)",
        {c.powers});
    auto map = values();
    EXPECT_EQ(map["DISTRIBUTION_STANDARD"], c.standard) << c.powers.value_or("NULL");
    EXPECT_EQ(map["BOND_STATEMENT"], c.bond) << c.powers.value_or("NULL");
    EXPECT_EQ(map["TRUSTEE_NAME"], "Tess");
    EXPECT_EQ(map["TRUSTEE_PHONE"], "555");
  }

  // Without a primary trustee its keys are missing altogether, not empty, and so are the two texts
  // that depend on its powers. Successor and co-trustees fill keys of their own regardless.
  sql("DELETE FROM trustees");
  sql("INSERT INTO trustees (id, trust_id, name, role) VALUES ('s1', 't1', 'Sam', 'successor'), "
      "('c1', 't1', 'Cy', 'co_trustee'), ('c2', 't1', 'Di', 'co_trustee')");
  auto map = values();
  EXPECT_EQ(map["SUCCESSOR_TRUSTEE_NAME"], "Sam");
  EXPECT_EQ(map["CO_TRUSTEE_NAMES"], "Cy, Di");
  for (const char* key : {"TRUSTEE_NAME", "TRUSTEE_ADDRESS", "TRUSTEE_CITY", "TRUSTEE_STATE", "TRUSTEE_ZIP",
                          "TRUSTEE_EMAIL", "TRUSTEE_PHONE", "DISTRIBUTION_STANDARD", "BOND_STATEMENT"}) {
    EXPECT_FALSE(map.contains(key)) << key;
  }
}

// Primary beneficiaries supply the name, relationship and percentage keys; if there are none, the
// contingent ones step in. BENEFICIARY_LIST names both kinds in stored order.
TEST_F(TermsServiceTest, BeneficiaryKeys) {
  struct Row {
    std::string name;
    std::optional<double> percentage;
    std::optional<int> is_primary;
    std::optional<std::string> relationship, conditions;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    PlaceholderMap expected;  // the keys checked
  };
  const std::string kNotwithstanding =
      "Notwithstanding the spendthrift protection, the Trustee may make distributions to satisfy legal obligations.";
  const std::string kNoAnticipation =
      "No beneficiary shall have the power to anticipate, assign, or encumber their interest.";
  // Each share is cut to a whole number before adding: 33.33, 33.33 and 33.34 give 33 + 33 + 33 =
  // 99, not 100. A NULL share is 0. In the last case 1e12 is clamped to 2147483647, and adding 1
  // wraps the total to -2147483648. "Spendthrift" is found in any letter case, but a contingent's
  // conditions do not count beside a primary, as the third case shows.
  const Case cases[] = {
      {"three primaries of a third",
       {{"A", 33.33, 1, "son", "SPENDTHRIFT applies"}, {"B", 33.33, 1, "daughter", {}}, {"C", 33.34, 1, {}, {}}},
       {{"BENEFICIARY_NAME", "A, B, C"},
        {"BENEFICIARY_PERCENTAGE", "99%"},
        {"PRIMARY_OR_CONTINGENT", "Primary"},
        {"BENEFICIARY_RELATIONSHIP", "son"},
        {"BENEFICIARY_DETAILS",
         "A shall receive 33% of any distributions made under this Trust. B shall receive 33% of any distributions "
         "made under this Trust. C shall receive 33% of any distributions made under this Trust."},
        {"SPENDTHRIFT_EXCEPTIONS", kNotwithstanding},
        {"REMAINDER_DISTRIBUTION", "the Primary Beneficiary"},
        {"BENEFICIARY_LIST", "A, B, C"}}},
      {"one contingent without a percentage",
       {{"Kim", std::nullopt, 0, "niece", {}}},
       {{"BENEFICIARY_NAME", "Kim"},
        {"BENEFICIARY_PERCENTAGE", "0%"},
        {"PRIMARY_OR_CONTINGENT", "Contingent"},
        {"BENEFICIARY_DETAILS", "Kim shall receive 0% of any distributions made under this Trust."},
        {"SPENDTHRIFT_EXCEPTIONS", kNoAnticipation},
        {"REMAINDER_DISTRIBUTION", "Kim"}}},
      {"contingent stored before primary",
       {{"C", 10, std::nullopt, "cousin", "spendthrift"}, {"P", 90.9, 1, "spouse", "none"}},
       {{"BENEFICIARY_LIST", "C, P"},
        {"BENEFICIARY_NAME", "P"},
        {"BENEFICIARY_RELATIONSHIP", "spouse"},
        {"BENEFICIARY_PERCENTAGE", "90%"},
        {"SPENDTHRIFT_EXCEPTIONS", kNoAnticipation},
        {"REMAINDER_DISTRIBUTION", "C"}}},
      {"is_primary 2 is not primary",
       {{"X", 50, 2, {}, {}}},
       {{"PRIMARY_OR_CONTINGENT", "Contingent"}, {"BENEFICIARY_PERCENTAGE", "50%"}}},
      {"shares clamp and total wraps",
       {{"Big", 1e12, 1, {}, {}}, {"One", 1, 1, {}, {}}},
       {{"BENEFICIARY_PERCENTAGE", "-2147483648%"}}},
  };
  for (const auto& c : cases) {
    sql("DELETE FROM beneficiaries");
    // Numbers the ids b0, b1 and so on, so that the rows of one case do not clash.
    int n = 0;
    for (const auto& r : c.rows) {
      sql("INSERT INTO beneficiaries (id, trust_id, name, percentage, is_primary, relationship, conditions) "
          "VALUES (?, 't1', ?, ?, ?, ?, ?)",
          {"b" + std::to_string(n++), r.name, r.percentage, r.is_primary, r.relationship, r.conditions});
    }
    auto map = values();
    // Only the listed keys are checked. A key missing from the map reads as empty and fails, since
    // no expected value is empty.
    for (const auto& [key, value] : c.expected) EXPECT_EQ(map[key], value) << c.name << ": " << key;
  }

  // Neither value is a whole number, and one such row fails the whole map. They are pasted into
  // the SQL because the typed binds used above cannot carry them.
  for (const char* bad : {"0.5", "'yes'"}) {
    sql("DELETE FROM beneficiaries");
    sql(std::string("INSERT INTO beneficiaries (id, trust_id, name, is_primary) VALUES ('b', 't1', 'Z', ") + bad +
        ")");
    EXPECT_FALSE(terms().build_entity_data("t1", false)) << bad;
  }
}

// The age is the first number in the custom text of the first item with this clause id: "age 30 or
// 35" gives 30. Later items are not tried even if the first has no digits, and is_included plays
// no part. Where nothing fits, the age is 25, even for JSON that would fail the generation.
TEST_F(TermsServiceTest, VestingAgeComesFromTheFirstAgeBasedVestingItem) {
  struct Case {
    std::string clauses;
    std::string expected;
  };
  const Case cases[] = {
      {R"([{"clause_id":"age_based_vesting","is_included":true,"custom_text":"shares vest at age 30 or 35"}])", "30"},
      {R"([{"clause_id":"age_based_vesting","is_included":false,"custom_text":"at 30"}])", "30"},
      {R"([{"clause_id":"age_based_vesting","custom_text":null}])", "25"},
      {R"([{"clause_id":"age_based_vesting","custom_text":"no digits"}])", "25"},
      {R"([{"clause_id":"age_based_vesting","custom_text":"none"},{"clause_id":"age_based_vesting","custom_text":"40"}])",
       "25"},
      {R"([7,{"clause_id":"other","custom_text":"99"},{"clause_id":"age_based_vesting","custom_text":"age 21."}])", "21"},
      {R"({"clause_id":"age_based_vesting","custom_text":"30"})", "25"},
      {"not json", "25"},
  };
  for (const auto& c : cases) {
    configure(c.clauses);
    EXPECT_EQ(values()["VESTING_AGE"], c.expected) << c.clauses;
  }
}

// Only "living" and "revocable", in exactly this spelling, give a revocable trust; any other type
// tried here, "Living" included, is irrevocable. The special needs and charitable keys exist for
// their own type alone.
TEST_F(TermsServiceTest, TrustTypeSelectsTheRevocabilityAndSpecialTexts) {
  struct Case {
    std::string type;
    std::string statement;
    bool special_needs, charitable;
  };
  const Case cases[] = {
      {"living", "revocable", false, false},      {"revocable", "revocable", false, false},
      {"Living", "irrevocable", false, false},    {"irrevocable", "irrevocable", false, false},
      {"special_needs", "irrevocable", true, false}, {"charitable", "irrevocable", false, true},
  };
  for (const auto& c : cases) {
    sql("UPDATE trusts SET type = ? WHERE id = 't1'", {c.type});
    auto map = values();
    EXPECT_EQ(map["REVOCABILITY_STATEMENT"], c.statement) << c.type;
    EXPECT_EQ(map["REVOCABILITY_LANGUAGE"], c.statement == "revocable" ? "expressly retains" : "does not retain");
    EXPECT_EQ(map.contains("SPECIAL_NEEDS_BENEFICIARY"), c.special_needs) << c.type;
    EXPECT_EQ(map.contains("CHARITABLE_BENEFICIARY"), c.charitable) << c.type;
  }
}

TEST_F(TermsServiceTest, ProtectorsAssetsAndAllocation) {
  // The name and the powers may come from different rows. The first protector has no name, so the
  // name key is missing although later rows have one, while its empty powers are passed over for
  // the next row's "veto".
  sql("INSERT INTO trust_protectors (id, trust_id, name, powers) VALUES ('tp1', 't1', NULL, ''), "
      "('tp2', 't1', 'Pat', 'veto'), ('tp3', 't1', 'Quinn', 'remove trustees')");
  auto map = values();
  EXPECT_FALSE(map.contains("TRUST_PROTECTOR_NAME"));
  EXPECT_EQ(map["TRUST_PROTECTOR_POWERS"], "veto");

  struct Case {
    std::vector<std::optional<double>> values;
    std::string expected;
  };
  // Values are stored in cents: 150000 + 2550 = 152550 gives $1525.50. NULL adds nothing, and a
  // negative total puts its sign after the dollar sign.
  const Case cases[] = {
      {{150000.0, 2550.0}, "$1525.50"},
      {{std::nullopt, std::nullopt}, "$0.00"},
      {{-1250.0}, "$-12.50"},
  };
  for (const auto& c : cases) {
    sql("DELETE FROM assets");
    int n = 0;
    for (const auto& v : c.values) {
      sql("INSERT INTO assets (id, trust_id, name, type, value) VALUES (?, 't1', 'x', 'other', ?)",
          {"a" + std::to_string(n++), v});
    }
    EXPECT_EQ(values()["TOTAL_ASSET_VALUE"], c.expected);
  }

  sql("DELETE FROM assets");
  // Each asset with beneficiaries gets one line. The car has none and is left out, and the boat
  // joins only once it is assigned.
  sql("INSERT INTO assets (id, trust_id, name, type) VALUES ('house', 't1', 'House', 'real_estate'), "
      "('car', 't1', 'Car', 'vehicle'), ('boat', 't1', 'Boat', 'vehicle')");
  sql("INSERT INTO beneficiaries (id, trust_id, name) VALUES ('ba', 't1', 'A'), ('bb', 't1', 'B')");
  sql("INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('house', 'ba', 't1'), "
      "('house', 'bb', 't1')");
  EXPECT_EQ(values()["ASSET_ALLOCATION"], "House: A, B");
  sql("INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('boat', 'bb', 't1')");
  EXPECT_EQ(values()["ASSET_ALLOCATION"], "House: A, B\nBoat: B");
}

// A value that still looks encrypted after the reveal step is shown as "****". Revealing takes
// both the request and a held key; either one alone leaves the mask.
TEST_F(TermsServiceTest, PersonalValuesAreDecryptedOnRevealAndNeverShownAsCiphertext) {
  const std::string key(64, 'a');
  auto address = encryption::encrypt_with_key_hex(key, "1 Secret Lane");
  ASSERT_TRUE(address);
  const std::string looks_encrypted = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVowMTIzNA==";  // plain text, 31 bytes
  sql("INSERT INTO grantors (id, trust_id, name, address, city) VALUES ('g', 't1', 'Ann', ?, ?)",
      {*address, looks_encrypted});
  // Makes sure the city really passes for encrypted data. Otherwise its "****" below would prove
  // nothing.
  ASSERT_TRUE(encryption::is_encrypted_data(looks_encrypted));
  configure("[" + item("\"custom_text\":\"{{GRANTOR_NAME}} at {{GRANTOR_ADDRESS}}, {{GRANTOR_CITY}}\"") + "]");

  struct Case {
    const char* name;
    bool key_held, reveal;
    std::string address;
  };
  const Case cases[] = {
      {"reveal off, key held", true, false, "****"},
      {"reveal on, key held", true, true, "1 Secret Lane"},
      {"reveal on, no key", false, true, "****"},
      {"reveal off, no key", false, false, "****"},
  };
  // Resetting inside the loop stops the key of one case from serving the next, which expects none.
  for (const auto& c : cases) {
    encryption::reset_lock_state_for_tests();
    if (c.key_held) encryption::set_stored_db_key(key);
    auto map = values("t1", c.reveal);
    EXPECT_EQ(map["GRANTOR_ADDRESS"], c.address) << c.name;
    // The city stays masked even on a reveal with the key, because it cannot be decrypted and is
    // indistinguishable from a value that failed to.
    EXPECT_EQ(map["GRANTOR_CITY"], "****") << c.name;
    EXPECT_EQ(map["GRANTOR_NAME"], "Ann") << c.name;
    auto filled = terms().generate_final_terms_with_values("t1", c.reveal);
    ASSERT_TRUE(filled) << filled.error();
    EXPECT_EQ(*filled, "Ann at " + c.address + ", ****\n\n") << c.name;
  }

  encryption::reset_lock_state_for_tests();
  encryption::set_stored_db_key(key);
  EXPECT_EQ(TermsService::maybe_decrypt(*address), "1 Secret Lane");
  EXPECT_EQ(TermsService::maybe_decrypt("Ann"), "Ann");
  const std::string b64_27 = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVow";  // 27 bytes
  // At 27 bytes the text does not pass for encrypted and comes back unchanged, even with a key
  // held.
  EXPECT_EQ(TermsService::maybe_decrypt(b64_27), b64_27);
  encryption::reset_lock_state_for_tests();
  // Decryption without a key hands the stored text back as it was. The masking is a separate step,
  // so whoever calls this directly must not show the result unchecked.
  EXPECT_EQ(TermsService::maybe_decrypt(*address), *address);
}

namespace golden {

// The sentences of a text, cut after ". " and at line feeds.
std::vector<std::string> sentences(const std::string& text) {
  std::vector<std::string> found;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    current.push_back(text[i]);
    // A full stop ends a sentence only before a space or at the end of the text, so "$1.50" stays
    // whole. An abbreviation such as "Dr. " would be cut.
    const bool stop = text[i] == '\n' || (text[i] == '.' && (i + 1 == text.size() || text[i + 1] == ' '));
    if (stop) {
      if (current.find_first_not_of(" \n") != std::string::npos) found.push_back(current);
      current.clear();
    }
  }
  // Keeps a last piece that has no full stop or line feed after it.
  if (!current.empty()) found.push_back(current);
  return found;
}

std::string lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, and a plain char may be negative
  // for bytes outside ASCII; hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string read_file(const std::string& path) {
  // Binary mode keeps line ends as they are, so the comparison is byte for byte on every platform.
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace golden

// Two small trusts through every seeded clause: between them both distribution standards, both
// spendthrift texts, one grantor and two. Set KELDRAVINE_UPDATE_GOLDEN=1 to rewrite the file
// after a deliberate wording change, then read it through once.
TEST_F(TermsServiceTest, SeededClausesReadRightInTheGoldenPreview) {
  sql("INSERT INTO trusts (id, name, type, state, established_date, effective_date, created_at, updated_at) VALUES "
      "('oak', 'Oak Family Trust', 'irrevocable', 'OR', '2024-02-01', '2024-03-01', 'x', 'x'), "
      "('harrow', 'The Harrow Trust', 'living', 'OR', '2024-04-01', '2024-05-06', 'x', 'x')");
  sql("INSERT INTO grantors (id, trust_id, name, address, city, state, zip) VALUES "
      "('g1', 'oak', 'Eleanor Harrow', '12 Elm Street', 'Portland', 'OR', '97201'), "
      "('g2', 'harrow', 'Eleanor Harrow', '12 Elm Street', 'Portland', 'OR', '97201'), "
      "('g3', 'harrow', 'Thomas Harrow', '12 Elm Street', 'Portland', 'OR', '97201')");
  // Martin's powers in "oak" lead to the HEMS standard and the bond waiver; NULL in "harrow" leads
  // to the Trustee's sole discretion. Changing either row takes one of the texts out of the
  // preview.
  sql("INSERT INTO trustees (id, trust_id, name, role, address, city, state, zip, powers) VALUES "
      "('t1', 'oak', 'Martin Cole', 'primary', '4 Pine Road', 'Salem', 'OR', '97301', "
      "'make_distributions,bond_waived'), "
      "('t2', 'oak', 'Ruth Cole', 'successor', NULL, NULL, NULL, NULL, NULL), "
      "('t3', 'harrow', 'Martin Cole', 'primary', '4 Pine Road', 'Salem', 'OR', '97301', NULL), "
      "('t4', 'harrow', 'Ruth Cole', 'successor', NULL, NULL, NULL, NULL, NULL)");
  // Only Anna's row in "oak" mentions spendthrift protection, which gives each trust a different
  // exception text. Clara is the contingent beneficiary in both, and the last check relies on
  // that.
  sql("INSERT INTO beneficiaries (id, trust_id, name, percentage, is_primary, conditions) VALUES "
      "('b1', 'oak', 'Anna Harrow', 60, 1, 'Spendthrift protection applies'), "
      "('b2', 'oak', 'Ben Harrow', 40, 1, NULL), "
      "('b3', 'oak', 'Clara Harrow', NULL, 0, NULL), "
      "('b4', 'harrow', 'Anna Harrow', 100, 1, NULL), "
      "('b5', 'harrow', 'Clara Harrow', NULL, 0, NULL)");
  // Every seeded clause in seed order, but only the revocability clause that fits the trust.
  auto every_clause_but = [](std::string_view left_out) {
    std::string clauses = "[";
    int order = 0;
    // No template is added in this test: the texts must already be in the newly opened database
    // under these ids.
    for (const auto& seed : db::template_library()) {
      if (seed.id == left_out) continue;
      if (order) clauses += ",";
      // The number goes up after the comma check, so the first clause gets order 1 and no comma
      // before it. A clause left out uses up no number.
      clauses += item("\"clause_id\":\"" + std::string(seed.id) + "\",\"order\":" + std::to_string(++order));
    }
    return clauses + "]";
  };
  // "oak" is irrevocable and "harrow" is a living trust, so each leaves out the statement that
  // would contradict its type.
  configure(every_clause_but("revocability_statement"), "oak");
  configure(every_clause_but("irrevocability_statement"), "harrow");

  std::string preview;
  for (const char* trust : {"oak", "harrow"}) {
    auto filled = terms().generate_final_terms_with_values(trust, false);
    ASSERT_TRUE(filled) << filled.error();
    preview += "=== " + std::string(trust) + " ===\n" + *filled;
  }

  const std::string golden_path = std::string(KELDRAVINE_SOURCE_DIR) + "/tests/services/golden/terms_preview.txt";
  // Any value of the variable counts, even "0" or an empty one.
  if (std::getenv("KELDRAVINE_UPDATE_GOLDEN")) {
    // The unnamed stream closes at the end of this statement, so the file is complete before it is
    // read below. On such a run the comparison is with the text just written, and only the wording
    // checks after it can still find a mistake.
    std::ofstream(golden_path, std::ios::binary) << preview;
  }
  EXPECT_EQ(preview, golden::read_file(golden_path));

  // What a reader saw wrong before, checked on the text itself.
  EXPECT_EQ(preview.find(".."), std::string::npos);
  EXPECT_EQ(preview.find("beneficiary's sole discretion"), std::string::npos);
  EXPECT_NE(preview.find("sole discretion of the Trustee"), std::string::npos);
  EXPECT_NE(preview.find("(HEMS)"), std::string::npos);
  EXPECT_NE(preview.find("Notwithstanding the spendthrift protection"), std::string::npos);
  // The filled-in sentence brings its own full stop, so the clause must go on with a space and a
  // new sentence.
  EXPECT_NE(preview.find("encumber their interest. Nothing"), std::string::npos);
  // Two grantors must not be set into a sentence worded for one.
  EXPECT_EQ(preview.find("The Grantor, Eleanor Harrow, Thomas Harrow,"), std::string::npos);
  // "The Harrow Trust" was chosen with its article so that a clause which writes "the" before the
  // name is caught here.
  EXPECT_EQ(preview.find("Trustee of the The"), std::string::npos);
  // A sentence about contingent beneficiaries must not name a primary one. Cutting into sentences
  // first matters, since the full text rightly contains both.
  for (const auto& sentence : golden::sentences(preview)) {
    if (golden::lower(sentence).find("contingent") == std::string::npos) continue;
    for (const char* primary : {"Anna Harrow", "Ben Harrow"})
      EXPECT_EQ(sentence.find(primary), std::string::npos) << sentence;
  }
}

}  // namespace
}  // namespace keldravine::services
