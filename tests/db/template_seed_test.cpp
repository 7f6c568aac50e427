/*
 * Compares the templates that a newly opened database holds with a hand-written list of what each
 * should contain, then checks the state variants of the governing law clause and the migration
 * that rewords earlier seeded texts. Regular expressions take the {{NAME}} placeholders and
 * [bracketed] blanks out of each wording, and these are compared in order and with repeats. The
 * list is matched to the rows by position, so its order has to follow the order in which the
 * templates are stored. A changed template therefore usually needs its entry here changed too.
 */
#include "db/template_seed.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "base/json.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::db {
namespace {

using testing::TempDir;

// Collects one capture group of each match, from left to right and with repeats; group 0 is the
// whole match. The iterator points into text, so text must live through the loop, while the
// results are copies.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern, int group) {
  std::vector<std::string> found;
  // A default-constructed iterator serves as the end marker, so a text without matches gives an
  // empty list.
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.push_back((*it)[group].str());
  }
  return found;
}

// Returns the bare names without braces, so "{{VESTING_AGE}} of {{TRUST_NAME}}" gives VESTING_AGE
// and TRUST_NAME. The pattern is static because compiling a regular expression is costly and this
// runs for each template.
std::vector<std::string> placeholders(const std::string& text) {
  static const std::regex pattern(R"(\{\{(\w+)\}\})");
  return matches(text, pattern, 1);
}

// Returns the blanks with their brackets, as in "[VIN]". The pattern stops at the first closing
// bracket, so two blanks in one sentence are found as two and not as one long match.
std::vector<std::string> blanks(const std::string& text) {
  static const std::regex pattern(R"(\[[^\]]*\])");
  return matches(text, pattern, 0);
}

// One stored row. The two optional fields may be NULL; a NULL in one of the others makes the read
// fail, so the tests also prove that those columns are filled.
struct SeededTemplate {
  std::string id, name, description, type, default_terms, required_fields, trust_type, category;
  std::optional<std::string> clauses, state_variations;
};

// Orders by rowid and not by id, which gives the order of insertion that the positional comparison
// relies on.
std::vector<SeededTemplate> read_templates(Connection& conn) {
  return conn
      .query_all("SELECT id, name, description, type, default_terms, required_fields, trust_type, category, "
                 "clauses, state_variations FROM templates ORDER BY rowid",
                 {},
                 [](const Row& row) -> Result<SeededTemplate> {
                   // The values are filled in by position, so the SELECT list, the column numbers
                   // and the order of the struct's fields have to change together.
                   return SeededTemplate{KEL_TRY(row.text(0)),     KEL_TRY(row.text(1)), KEL_TRY(row.text(2)),
                                         KEL_TRY(row.text(3)),     KEL_TRY(row.text(4)), KEL_TRY(row.text(5)),
                                         KEL_TRY(row.text(6)),     KEL_TRY(row.text(7)), KEL_TRY(row.opt_text(8)),
                                         KEL_TRY(row.opt_text(9))};
                 })
      .value();
}

// What one seeded template must show. The placeholders are listed as they occur in the wording, so
// a name used three times stands there three times, and opens_with is compared only with the start
// of the text.
struct Expected {
  std::string id;
  std::string category;
  std::string trust_type;
  std::string required_fields;  // after the migrations have run
  std::string opens_with;
  std::vector<std::string> placeholders;
  std::vector<std::string> blanks;
};

// The placeholders that most asset assignments share, in the order of the text. Real estate and
// investment have lists of their own, because the first names the trust twice and the second does
// too but has no effective date. Both constants must stay above kLibrary, which copies them while
// it is being initialised.
const std::vector<std::string> kAssignment = {"GRANTOR_NAME", "TRUSTEE_NAME", "TRUST_NAME", "EFFECTIVE_DATE"};
const std::string kAssignmentFields = "grantor_name,trustee_name,trust_name";

// Holds 25 entries in stored order, with age_based_vesting last. The required fields are not
// simply the placeholders in lower case: successor_trustee also uses GOVERNING_STATE without
// requiring it, and the asset assignments use EFFECTIVE_DATE, which kAssignmentFields leaves out.
// An entry with no placeholders can be valid too, as trustee_bond shows.
const std::vector<Expected> kLibrary = {
    {"trust_declaration", "core", "all", "trust_name,grantor_name,effective_date", "THIS TRUST AGREEMENT",
     {"EFFECTIVE_DATE", "GRANTOR_NAME", "TRUST_NAME"}, {}},
    {"grantor_identification", "core", "all", "grantor_name,grantor_address,grantor_city,grantor_state,grantor_zip",
     "The Grantor,", {"GRANTOR_NAME", "GRANTOR_ADDRESS", "GRANTOR_CITY", "GRANTOR_STATE", "GRANTOR_ZIP"}, {}},
    {"trust_effective_date", "core", "all", "effective_date,established_date", "This Trust shall become effective on",
     {"EFFECTIVE_DATE", "ESTABLISHED_DATE"}, {}},
    {"revocability_statement", "core", "living,revocable", "", "This Trust shall be revocable by the Grantor.", {}, {}},
    {"irrevocability_statement", "core", "irrevocable,testamentary,charitable,special_needs,asset_protection,custom",
     "", "This Trust shall be irrevocable.", {}, {}},
    {"trustee_appointment", "trustee", "all", "trustee_name,trustee_address,trustee_city,trustee_state,trustee_zip",
     "{{TRUSTEE_NAME}}", {"TRUSTEE_NAME", "TRUSTEE_ADDRESS", "TRUSTEE_CITY", "TRUSTEE_STATE", "TRUSTEE_ZIP"}, {}},
    {"successor_trustee", "trustee", "all", "successor_trustee_name",
     "If the Trustee is unable or unwilling to serve,", {"SUCCESSOR_TRUSTEE_NAME", "GOVERNING_STATE"}, {}},
    {"trustee_powers", "trustee", "all", "", "The Trustee shall have all powers granted by law", {}, {}},
    {"trustee_compensation", "trustee", "all", "", "The Trustee shall be entitled to reasonable compensation",
     {"GOVERNING_STATE"}, {}},
    {"trustee_bond", "trustee", "all", "", "The Trustee shall not be required to post bond", {}, {}},
    {"beneficiary_designation", "beneficiary", "all", "beneficiary_details", "{{BENEFICIARY_DETAILS}}",
     {"BENEFICIARY_DETAILS"}, {}},
    {"contingent_beneficiary", "beneficiary", "all", "beneficiary_list",
     "If any primary beneficiary fails to survive the Grantor", {"BENEFICIARY_LIST"}, {}},
    {"distribution_standard", "distribution", "all", "distribution_standard",
     "The Trustee shall pay to or apply for the benefit of each beneficiary", {"DISTRIBUTION_STANDARD"}, {}},
    {"trust_termination", "distribution", "all", "remainder_distribution",
     "This Trust shall terminate upon the earliest of:", {"REMAINDER_DISTRIBUTION"}, {}},
    {"governing_law", "administrative", "all", "governing_state",
     "This Trust shall be governed by and construed in accordance with the laws of the State of",
     {"GOVERNING_STATE", "GOVERNING_STATE", "GOVERNING_STATE"}, {}},
    {"spendthrift_clause", "special", "special,asset_protection", "spendthrift_exceptions",
     "No beneficiary shall have the power to anticipate,", {"SPENDTHRIFT_EXCEPTIONS"}, {}},
    {"asset_assignment_real_estate", "administrative", "all", kAssignmentFields,
     "{{GRANTOR_NAME}} (whether one person or more, the \"Grantor\") hereby transfers and conveys to",
     {"GRANTOR_NAME", "TRUSTEE_NAME", "TRUST_NAME", "TRUST_NAME", "EFFECTIVE_DATE"}, {"[Property Address]"}},
    {"asset_assignment_bank_account", "administrative", "all", kAssignmentFields,
     "{{GRANTOR_NAME}} (whether one person or more, the \"Grantor\") hereby retitles the following bank account(s) to", kAssignment,
     {"[Account Number]", "[Institution]"}},
    {"asset_assignment_investment", "administrative", "all", kAssignmentFields,
     "{{GRANTOR_NAME}} (whether one person or more, the \"Grantor\") hereby transfers and retitles the following investment account(s) to",
     {"GRANTOR_NAME", "TRUSTEE_NAME", "TRUST_NAME", "TRUST_NAME"}, {"[Account Number]", "[Broker]"}},
    {"asset_assignment_vehicle", "administrative", "all", kAssignmentFields,
     "{{GRANTOR_NAME}} (whether one person or more, the \"Grantor\") hereby transfers and assigns to", kAssignment, {"[Year]", "[Make]", "[Model]", "[VIN]"}},
    {"asset_assignment_personal_property", "administrative", "all", kAssignmentFields,
     "{{GRANTOR_NAME}} (whether one person or more, the \"Grantor\") hereby transfers and assigns to", kAssignment, {}},
    {"asset_assignment_business", "administrative", "all", kAssignmentFields,
     "{{GRANTOR_NAME}} (whether one person or more, the \"Grantor\") hereby assigns and transfers to", kAssignment, {"[Business Name]", "[Ownership %]"}},
    {"asset_assignment_insurance", "administrative", "all", kAssignmentFields,
     "{{GRANTOR_NAME}} (whether one person or more, the \"Grantor\") hereby assigns and transfers to", kAssignment, {"[Policy Number]", "[Insurance Company]"}},
    {"asset_assignment_other", "administrative", "all", kAssignmentFields,
     "{{GRANTOR_NAME}} (whether one person or more, the \"Grantor\") hereby transfers and assigns to", kAssignment, {"[Asset Description]"}},
    {"age_based_vesting", "distribution", "all", "vesting_age", "Upon reaching the age of",
     {"VESTING_AGE", "TRUST_NAME", "VESTING_AGE"}, {}},
};

// Walks the stored rows and the list side by side, and gathers the placeholder names of all
// templates for a final comparison.
TEST(TemplateSeed, EveryTemplateCarriesExactlyItsPlaceholdersAndBlanksInOrder) {
  TempDir dir;
  auto database = Database::open(dir.file("keldravine.db"));
  ASSERT_TRUE(database) << database.error();
  auto held = (*database)->lock();
  const auto rows = read_templates(**held);
  // Has to stop the test when the sizes differ, because the loop runs over the rows and uses the
  // same index in kLibrary.
  ASSERT_EQ(rows.size(), kLibrary.size());

  std::set<std::string> keys;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const auto& expected = kLibrary[i];
    SCOPED_TRACE(expected.id);
    EXPECT_EQ(row.id, expected.id);
    EXPECT_EQ(row.type, "living");
    EXPECT_EQ(row.category, expected.category);
    EXPECT_EQ(row.trust_type, expected.trust_type);
    EXPECT_EQ(row.required_fields, expected.required_fields);
    EXPECT_FALSE(row.name.empty());
    EXPECT_FALSE(row.description.empty());
    EXPECT_FALSE(row.clauses.has_value());
    EXPECT_TRUE(row.default_terms.starts_with(expected.opens_with)) << row.default_terms;
    // Compares the full sequences, so a placeholder that is missing, repeated once too often or
    // moved shows up as a difference.
    EXPECT_EQ(placeholders(row.default_terms), expected.placeholders);
    EXPECT_EQ(blanks(row.default_terms), expected.blanks);
    // Nothing that looks half like a placeholder: every brace belongs to a whole one.
    EXPECT_EQ(std::regex_replace(row.default_terms, std::regex(R"(\{\{\w+\}\})"), "").find_first_of("{}"),
              std::string::npos);
    // Holds in both directions: governing_law must have variations and the other templates must
    // have none.
    EXPECT_EQ(row.state_variations.has_value(), expected.id == "governing_law");
    for (const auto& key : placeholders(row.default_terms)) keys.insert(key);
  }
  // The 21 distinct names used across the library. The set catches a new or misspelt name even
  // when the entry of its template was changed along with it. Whatever fills in the placeholders
  // has to know these names.
  const std::set<std::string> library_keys = {
      "EFFECTIVE_DATE",   "GRANTOR_NAME",   "TRUST_NAME",          "GRANTOR_ADDRESS",        "GRANTOR_CITY",
      "GRANTOR_STATE",    "GRANTOR_ZIP",    "ESTABLISHED_DATE",    "TRUSTEE_NAME",           "TRUSTEE_ADDRESS",
      "TRUSTEE_CITY",     "TRUSTEE_STATE",  "TRUSTEE_ZIP",         "SUCCESSOR_TRUSTEE_NAME", "GOVERNING_STATE",
      "BENEFICIARY_DETAILS", "BENEFICIARY_LIST", "DISTRIBUTION_STANDARD", "REMAINDER_DISTRIBUTION",
      "SPENDTHRIFT_EXCEPTIONS", "VESTING_AGE"};
  EXPECT_EQ(keys, library_keys);
}

// Checks the JSON text that holds the governing law clause per state: first the order of the
// states in the raw text, then the content of each clause after parsing.
TEST(TemplateSeed, GoverningLawVariesByStateInStoredOrder) {
  TempDir dir;
  auto database = Database::open(dir.file("keldravine.db"));
  ASSERT_TRUE(database) << database.error();
  auto held = (*database)->lock();
  auto text = (**held).query_row("SELECT state_variations FROM templates WHERE id = 'governing_law'", {},
                                 [](const Row& row) { return row.text(0); });
  // The text is dereferenced below, so a NULL or missing row has to end the test here.
  ASSERT_TRUE(text) << text.error();

  // The key in the JSON object, the state's name as the clause prints it, and the statute the
  // clause must cite.
  struct Case {
    std::string code, state, statute;
  };
  const Case cases[] = {
      {"CA", "California",
       "the California Trust Law (California Probate Code Division 9) and the California Uniform Trust Code"},
      {"TX", "Texas", "the Texas Trust Code (Chapter 114 of the Texas Property Code)"},
      {"FL", "Florida", "the Florida Trust Code (Chapter 736 of the Florida Statutes)"},
      {"NY", "New York", "the New York Estates, Powers and Trusts Law"},
      {"NV", "Nevada", "the Nevada Trust Code (NRS Chapter 163)"},
      {"AZ", "Arizona", "the Arizona Trust Code (Title 14, Chapter 11)"},
  };
  // The stored text keeps the states in this order, so it is checked as text, not as a value.
  size_t from = 0;
  // Each search starts where the one before it matched, so a state that stands too early is not
  // found and the check fails. The quotes and the colon make the search hit a key and not the same
  // two letters inside a clause.
  for (const auto& c : cases) {
    const size_t at = text->find(json::quote(c.code) + ":", from);
    ASSERT_NE(at, std::string::npos) << c.code;
    from = at;
  }
  auto variations = json::parse(*text);
  ASSERT_TRUE(variations) << variations.error();
  // The size must be equal as well, so a seventh state cannot slip in without an entry in the
  // table.
  ASSERT_EQ(variations->size(), std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string clause = (*variations)[c.code].get<std::string>();
    // The state name follows the fixed opening directly, so a clause filed under the wrong code
    // fails here.
    EXPECT_TRUE(clause.starts_with(
        "This Trust shall be governed by and construed in accordance with the laws of the State of " + c.state))
        << clause;
    EXPECT_NE(clause.find(c.statute), std::string::npos) << clause;
    // A state clause is finished wording: unlike the general text, which has GOVERNING_STATE three
    // times, it may hold neither placeholders nor blanks.
    EXPECT_EQ(clause.find_first_of("{}[]"), std::string::npos) << clause;
  }
}


// Rows still holding an earlier seeded wording get the current one once; an edited row keeps
// the user's text.
TEST(TemplateSeed, EarlierSeededWordingsAreRewordedOnceAndEditsKept) {
  TempDir dir;
  const std::string path = dir.file("keldravine.db");
  // Has to be the earlier seeded wording word for word. A text the migration does not recognise
  // counts as the user's own and is kept, so even a small change here would make the first
  // expectation below fail.
  constexpr std::string_view kEarlierDistribution =
      "The Trustee shall pay to or apply for the benefit of each beneficiary so much of the net income and principal "
      "of the Trust as the Trustee, in the Trustee's discretion, considers necessary for the beneficiary's "
      "{{DISTRIBUTION_STANDARD}}. Any net income not so distributed shall be accumulated and added to principal.";
  {
    // Takes a new, current file back to an earlier state: one template with the old seeded
    // wording, one with words of the user's own. The block then closes the database so that the
    // next opening reads the file afresh.
    auto database = Database::open(path);
    ASSERT_TRUE(database) << database.error();
    auto held = (*database)->lock();
    Connection& conn = **held;
    ASSERT_TRUE(conn.execute("UPDATE templates SET default_terms = ? WHERE id = 'distribution_standard'",
                             {kEarlierDistribution}));
    ASSERT_TRUE(conn.execute("UPDATE templates SET default_terms = 'My own spendthrift words: {{SPENDTHRIFT_EXCEPTIONS}}.' "
                             "WHERE id = 'spendthrift_clause'"));
    // With row 11 gone the highest recorded version is 10, so the next opening runs migration 11
    // and nothing else.
    ASSERT_TRUE(conn.execute("DELETE FROM schema_version WHERE version = 11"));
  }
  {
    auto database = Database::open(path);
    ASSERT_TRUE(database) << database.error();
    auto held = (*database)->lock();
    Connection& conn = **held;
    auto text_of = [&](const char* id) {
      return conn.query_row("SELECT default_terms FROM templates WHERE id = ?", {id}, [](const Row& row) {
        return row.text(0);
      });
    };
    // Compared with the seed library itself and not with a copy of the wording, so a later change
    // to the seeded text needs no change here. The id has to exist in the library, since the
    // result is dereferenced unchecked.
    EXPECT_EQ(text_of("distribution_standard").value(), find_seed_template("distribution_standard")->default_terms);
    // This text still contains the template's placeholder but is not a seeded wording, so the
    // migration must leave it alone.
    EXPECT_EQ(text_of("spendthrift_clause").value(), "My own spendthrift words: {{SPENDTHRIFT_EXCEPTIONS}}.");

    // The earlier wording typed in again after the migration stays as typed.
    ASSERT_TRUE(conn.execute("UPDATE templates SET default_terms = ? WHERE id = 'distribution_standard'",
                             {kEarlierDistribution}));
  }
  // Version 11 was recorded by the second opening, so this third one does not run it again. That
  // record, and not the text, is what keeps the retyped wording in place.
  auto again = Database::open(path);
  ASSERT_TRUE(again) << again.error();
  // The lock is a temporary that lasts until the end of this statement, long enough for the query
  // and the comparison.
  EXPECT_EQ((*(*again)->lock())->query_row("SELECT default_terms FROM templates WHERE id = 'distribution_standard'", {},
                                          [](const Row& row) { return row.text(0); }).value(),
            kEarlierDistribution);
}

}  // namespace
}  // namespace keldravine::db
