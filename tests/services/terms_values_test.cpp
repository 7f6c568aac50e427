// The terms generator on small record fixtures: no database, only the records the store hands
// over.

#include "services/terms_service.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace keldravine::services::terms {
namespace {

using records::PlaceholderSources;

// The blank line that stands in for a missing value, both in the generated values and for unknown
// keys in a clause.
const std::string kU = "_____________________";
// Plain text that reads as ciphertext (31 bytes once decoded).
const std::string kLooksEncrypted = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVowMTIzNA==";

// Only the type varies between cases, because the revocability wording is checked against it;
// state and date are fixed so that the expected values can be literal.
records::Trust trust(std::string type = "living") {
  records::Trust t;
  t.name = "Oak Trust";
  t.type = std::move(type);
  t.state = "OR";
  t.effective_date = "2024-03-01";
  return t;
}

// The address defaults to absent, which is distinct from an empty text; the cases use both and
// expect the same blank. Fields not taken here, such as zip or email, stay unset unless a case
// assigns them.
records::Grantor grantor(std::string id, std::string name, records::OptText address = {}) {
  records::Grantor g;
  g.id = std::move(id);
  g.name = std::move(name);
  g.address = std::move(address);
  return g;
}

// A percentage of nullopt means no share was recorded, and such a beneficiary prints as "0%".
records::Beneficiary beneficiary(std::string name, std::optional<double> percentage, bool primary,
                                 records::OptText conditions = {}) {
  records::Beneficiary b;
  b.name = std::move(name);
  b.percentage = percentage;
  b.is_primary = primary;
  b.conditions = std::move(conditions);
  return b;
}

TEST(TermsService, PlaceholderValuesComeFromTheRecords) {
  // Each case changes a default-constructed set of sources and names only the keys it cares about,
  // so further keys in the result do not fail it. Absent differs from empty: in filled terms a key
  // that is not in the map prints as the underscore blank, while a key holding "" prints nothing.
  struct Case {
    const char* name;
    std::function<void(PlaceholderSources&)> given;
    PlaceholderMap expected;            // keys checked
    std::vector<std::string> absent;   // keys that must not be set
  };
  const Case cases[] = {
      {"nothing recorded",
       [](PlaceholderSources&) {},
       {{"GRANTOR_NAME", ""},
        {"GRANTOR_VERSION_NAME", ""},
        {"CO_TRUSTEE_NAMES", kU},
        {"BENEFICIARY_LIST", kU},
        {"REMAINDER_DISTRIBUTION", "the Primary Beneficiary"},
        {"VESTING_AGE", "25"},
        {"TOTAL_ASSET_VALUE", "$0.00"},
        {"ASSET_ALLOCATION", "No specific asset allocations designated."}},
       {"TRUST_NAME", "TRUSTEE_NAME", "GRANTOR_ADDRESS", "BENEFICIARY_NAME", "SUCCESSOR_TRUSTEE_NAME",
        "TRUST_PROTECTOR_NAME"}},
      {"the trust's own keys",
       [](PlaceholderSources& s) { s.trust = trust("revocable"); },
       {{"TRUST_NAME", "Oak Trust"},
        {"TRUST_TYPE", "revocable"},
        {"TRUST_STATE", "OR"},
        {"GOVERNING_STATE", "OR"},
        {"EFFECTIVE_DATE", "2024-03-01"},
        {"ESTABLISHED_DATE", ""},
        {"REVOCABILITY_STATEMENT", "revocable"},
        {"REVOCABILITY_LANGUAGE", "expressly retains"},
        {"REVOCABILITY_POWER", "to amend, revoke, or terminate this Trust"}},
       {"SPECIAL_NEEDS_BENEFICIARY", "CHARITABLE_BENEFICIARY"}},
      {"a special needs trust",
       [](PlaceholderSources& s) { s.trust = trust("special_needs"); },
       {{"REVOCABILITY_STATEMENT", "irrevocable"}, {"REVOCABILITY_LANGUAGE", "does not retain"}},
       {"CHARITABLE_BENEFICIARY"}},
      {"several grantors, the first gives the address; version names replace the names",
       [](PlaceholderSources& s) {
         // The second grantor's address must not show up anywhere. The city is left unset although
         // the zip is given, which checks that each address part is blanked on its own.
         s.grantors = {grantor("g1", "Ann", "1 Main St"), grantor("g2", "Bob", "2 Side St")};
         s.grantors[0].zip = "97201";
         s.grantor_version_names = {"Ann", "Ann Smith"};
       },
       {{"GRANTOR_NAME", "Ann, Bob"},
        {"GRANTOR_VERSION_NAME", "Ann, Ann Smith"},
        {"GRANTOR_ADDRESS", "1 Main St"},
        {"GRANTOR_ZIP", "97201"},
        {"GRANTOR_CITY", kU}},
       {}},
      {"personal values left blank take the blank of a missing value",
       [](PlaceholderSources& s) {
         // Empty and never-set fields are mixed on purpose: the grantor's address is "" and the
         // email unset, the trustee's city is "" and the phone unset, and all of them must give
         // the same blank.
         s.grantors = {grantor("g1", "Ann", "")};
         records::Trustee t;
         t.name = "Tess";
         t.city = "";
         s.primary_trustee = t;
         s.beneficiaries = {beneficiary("Kim", 50, true)};
       },
       {{"GRANTOR_ADDRESS", kU},
        {"GRANTOR_EMAIL", kU},
        {"TRUSTEE_CITY", kU},
        {"TRUSTEE_PHONE", kU},
        {"BENEFICIARY_ADDRESS", kU},
        {"BENEFICIARY_RELATIONSHIP", kU}},
       {}},
      {"personal values that do not open are masked, names never",
       [](PlaceholderSources& s) {
         // The same text serves as name and address, so the only difference in the result is the
         // field: the name prints unchanged, the address becomes "****".
         s.grantors = {grantor("g1", kLooksEncrypted, kLooksEncrypted)};
         records::Trustee t;
         t.name = "Tess";
         t.phone = kLooksEncrypted;
         // The powers are one comma-separated text. The distribution standard and bond keys are
         // expected with a primary trustee; the next case, which has none, expects them to be
         // absent.
         t.powers = "make_distributions,no_bond";
         s.primary_trustee = t;
         s.beneficiaries = {beneficiary("Kim", 50, false)};
         s.beneficiaries[0].relationship = kLooksEncrypted;
       },
       {{"GRANTOR_ADDRESS", "****"},
        {"GRANTOR_NAME", kLooksEncrypted},
        {"TRUSTEE_PHONE", "****"},
        {"TRUSTEE_NAME", "Tess"},
        {"BENEFICIARY_RELATIONSHIP", "****"},
        {"DISTRIBUTION_STANDARD", "health, education, maintenance, and support (HEMS)"},
        {"BOND_STATEMENT", "No bond shall be required of any Trustee in any jurisdiction."}},
       {}},
      {"trustees by role",
       [](PlaceholderSources& s) {
         // No primary trustee is set, so the successor and co-trustee names must come through
         // without one.
         s.successor_trustee_name = "Sam";
         s.co_trustee_names = {"Cy", "Di"};
       },
       {{"SUCCESSOR_TRUSTEE_NAME", "Sam"}, {"CO_TRUSTEE_NAMES", "Cy, Di"}},
       {"TRUSTEE_NAME", "DISTRIBUTION_STANDARD", "BOND_STATEMENT"}},
      {"primaries share the keys, the others are the remainder",
       [](PlaceholderSources& s) {
         // Shares lose their fraction when printed, so 60.9 gives "60%". The primaries' total of
         // 60.9 and 40 prints as "100%"; counting C's 10 as well would give 110%. The full list
         // keeps record order, C first, while the name key holds only the primaries A and B.
         s.beneficiaries = {beneficiary("C", 10, false, "spendthrift"), beneficiary("A", 60.9, true, "SPENDTHRIFT"),
                            beneficiary("B", 40, true)};
       },
       {{"BENEFICIARY_LIST", "C, A, B"},
        {"BENEFICIARY_NAME", "A, B"},
        {"BENEFICIARY_PERCENTAGE", "100%"},
        {"PRIMARY_OR_CONTINGENT", "Primary"},
        {"BENEFICIARY_DETAILS",
         "A shall receive 60% of any distributions made under this Trust. B shall receive 40% of any distributions "
         "made under this Trust."},
        {"SPENDTHRIFT_EXCEPTIONS",
         "Notwithstanding the spendthrift protection, the Trustee may make distributions to satisfy legal "
         "obligations."},
        {"REMAINDER_DISTRIBUTION", "C"}},
       {}},
      {"no primary: the first beneficiary is the contingent one",
       [](PlaceholderSources& s) { s.beneficiaries = {beneficiary("Kim", std::nullopt, false)}; },
       {{"BENEFICIARY_NAME", "Kim"},
        {"BENEFICIARY_PERCENTAGE", "0%"},
        {"PRIMARY_OR_CONTINGENT", "Contingent"},
        {"SPENDTHRIFT_EXCEPTIONS",
         "No beneficiary shall have the power to anticipate, assign, or encumber their interest."},
        {"REMAINDER_DISTRIBUTION", "Kim"}},
       {}},
      {"vesting age, protectors, assets and their allocation",
       [](PlaceholderSources& s) {
         // The age is taken from the clause's custom text, so "at age 30" replaces the default of
         // 25 seen in the first case.
         s.clause_configuration = R"([{"clause_id":"age_based_vesting","custom_text":"at age 30"}])";
         s.protector_name = "Pat";
         s.protector_powers = "veto";
         // The total is in cents: 152550 prints as "$1525.50", with no thousands separator.
         s.total_asset_value = 152550;
         // An asset allocated to nobody is left out, so Car gets no line, and the remaining lines
         // are joined without a trailing newline.
         s.allocations = {{"House", {"A", "B"}}, {"Car", {}}, {"Boat", {"B"}}};
       },
       {{"VESTING_AGE", "30"},
        {"TRUST_PROTECTOR_NAME", "Pat"},
        {"TRUST_PROTECTOR_POWERS", "veto"},
        {"TOTAL_ASSET_VALUE", "$1525.50"},
        {"ASSET_ALLOCATION", "House: A, B\nBoat: B"}},
       {}},
  };
  for (const auto& c : cases) {
    PlaceholderSources sources;
    c.given(sources);
    const auto values = build_entity_data(sources, false);
    for (const auto& [key, value] : c.expected) {
      // Asserted before the lookup because at() throws on a missing key; the message then names
      // the case and key.
      ASSERT_TRUE(values.contains(key)) << c.name << ": " << key;
      EXPECT_EQ(values.at(key), value) << c.name << ": " << key;
    }
    for (const auto& key : c.absent) EXPECT_FALSE(values.contains(key)) << c.name << ": " << key;
  }
}

TEST(TermsService, FilledTermsFillKnownKeysBlankUnknownOnesAndKeepOneFullStop) {
  const PlaceholderMap values = {{"TRUST_NAME", "Oak Trust"},
                                 {"BOND_STATEMENT", "No bond shall be required."},
                                 {"EMPTY", ""}};
  struct Case {
    std::string clause, expected;
  };
  // One full stop after a placeholder is dropped when its value already ends in one, so
  // "required." followed by ". Next" keeps a single stop. An ellipsis is left whole, which makes
  // four dots, and a value without a stop keeps the clause's own. Empty braces and a name with a
  // blank are not placeholders and stay as written; with triple braces only the inner pair is
  // consumed.
  const Case cases[] = {
      {"{{TRUST_NAME}} and {{TRUST_NAME}}", "Oak Trust and Oak Trust"},
      {"Unknown {{NO_SUCH_KEY}} here", "Unknown " + kU + " here"},
      {"{{EMPTY}}|", "|"},
      {"{{BOND_STATEMENT}}. Next", "No bond shall be required. Next"},
      {"{{BOND_STATEMENT}}... kept", "No bond shall be required.... kept"},
      {"{{TRUST_NAME}}.", "Oak Trust."},
      {"{{}} {{A B}} {{{TRUST_NAME}}}", "{{}} {{A B}} {Oak Trust}"},
  };
  for (const auto& c : cases) {
    records::TermsSources sources;
    sources.clauses = {{0, c.clause}};
    // Each clause is followed by a blank line, even the last one. The raw form must leave the
    // placeholders untouched.
    EXPECT_EQ(filled_terms(sources, values), c.expected + "\n\n") << c.clause;
    EXPECT_EQ(raw_terms(sources), c.clause + "\n\n");
  }
}

TEST(TermsService, ClausesSortByOrderAndAmendmentsFollow) {
  records::TermsSources sources;
  // Two clauses share order 2 and must keep the order they were given in, so the sort has to be
  // stable.
  sources.clauses = {{2, "Two {{TRUST_NAME}}"}, {1, "One"}, {2, "Two again"}};
  // The amendment's title holds a placeholder as well, because filling covers the heading and not
  // just clause text. The heading brings a newline of its own, hence three in a row after the last
  // clause.
  sources.amendments = {{"First {{TRUST_NAME}}", "Changed"}};
  EXPECT_EQ(raw_terms(sources),
            "One\n\nTwo {{TRUST_NAME}}\n\nTwo again\n\n\n--- Amendment: First {{TRUST_NAME}} ---\n\nChanged\n\n");
  EXPECT_EQ(filled_terms(sources, {{"TRUST_NAME", "Oak"}}),
            "One\n\nTwo Oak\n\nTwo again\n\n\n--- Amendment: First Oak ---\n\nChanged\n\n");
}

TEST(TermsService, ConfigurationItemsAndTemplateVariations) {
  // Only a boolean true includes an item: false, the number 1 and the bare 7 are skipped without
  // an error. A missing clause_id becomes "", and a missing order or one given as the text "2"
  // becomes 0. The result keeps input order, so "a" with order 3 stays first; sorting happens
  // later, when the terms are put together.
  auto clauses = included_clauses(
      R"([{"clause_id":"a","is_included":true,"order":3,"custom_text":"Mine"},)"
      R"({"clause_id":"b","is_included":false},{"clause_id":"c","is_included":1},7,)"
      R"({"is_included":true,"custom_text":""},{"clause_id":"d","is_included":true,"order":"2"}])");
  ASSERT_TRUE(clauses) << clauses.error();
  const std::vector<records::ConfiguredClause> expected = {{"a", 3, "Mine"}, {"", 0, {}}, {"d", 0, {}}};
  EXPECT_EQ(*clauses, expected);
  // A wrong top-level shape is an error for the whole configuration, unlike a bad item inside the
  // list, which is only skipped.
  EXPECT_EQ(included_clauses("{\"a\":1}").error(), "invalid type: map, expected a sequence");
  EXPECT_FALSE(included_clauses("not json"));

  // The variations are JSON text keyed by state. Only a text value replaces the default, so the 7
  // under TX is ignored; no state, or variations that do not parse, also fall back to the default
  // instead of failing.
  const records::ClauseTemplate law{"Default law", R"({"CA":"California law","TX":7})"};
  EXPECT_EQ(default_terms(law, "CA"), "California law");
  EXPECT_EQ(default_terms(law, "TX"), "Default law");
  EXPECT_EQ(default_terms(law, std::nullopt), "Default law");
  EXPECT_EQ(default_terms({"Plain", "not json"}, "CA"), "Plain");
}

}  // namespace
}  // namespace keldravine::services::terms
