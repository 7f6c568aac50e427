/*
 * Checks how transfer wording is made: an asset type picks a template id, the template's text is
 * read from the database or replaced by a fallback, and names are put in for the double-brace
 * placeholders. The first two tests call these pieces directly with literal values. The fixture
 * tests insert trust, grantor and trustee rows, generate the wording, and compare it with text
 * derived from the stored template or spelled out. The last test sends the request by command name
 * and compares the JSON reply with the direct call.
 */
#include "commands/transfer_wording.hpp"

#include <gtest/gtest.h>

#include "db/template_seed.hpp"
#include "app/dispatcher.hpp"
#include "support/command_fixture.hpp"

namespace keldravine::commands {
namespace {

TEST(TransferWordingPieces, AssetTypesChooseTheirTemplate) {
  // Matching is exact and case-sensitive: "business" and "Vehicle" come close to known types but
  // land on the general template, as does the empty type.
  const std::pair<std::string, std::string> cases[] = {
      {"real_estate", "asset_assignment_real_estate"},
      {"bank_account", "asset_assignment_bank_account"},
      {"investment", "asset_assignment_investment"},
      {"vehicle", "asset_assignment_vehicle"},
      {"personal_property", "asset_assignment_personal_property"},
      {"business_interest", "asset_assignment_business"},
      {"insurance", "asset_assignment_insurance"},
      {"other", "asset_assignment_other"},
      {"business", "asset_assignment_other"},
      {"Vehicle", "asset_assignment_other"},
      {"custom", "asset_assignment_other"},
      {"", "asset_assignment_other"},
  };
  for (const auto& [type, id] : cases) EXPECT_EQ(transfer_template_id(type), id) << type;
  // The fallbacks are the seeded wordings of the insurance and the general template.
  EXPECT_EQ(fallback_transfer_wording("insurance"), db::find_seed_template("asset_assignment_insurance")->default_terms);
  // Having a template of its own does not give a type its own fallback: "vehicle" gets the general
  // text, and so does the miscased "Insurance".
  EXPECT_EQ(fallback_transfer_wording("vehicle"), db::find_seed_template("asset_assignment_other")->default_terms);
  EXPECT_EQ(fallback_transfer_wording("other"), fallback_transfer_wording("Insurance"));
}

TEST(TransferWordingPieces, FillingReplacesEveryOccurrenceOnce) {
  // Filling must be one pass over the wording. Replacing key by key would first turn
  // {{GRANTOR_NAME}} into {{TRUSTEE_NAME}} and then into T, giving "T to T" in the second case.
  // EFFECTIVE_DATE has a value here to show that it is left alone even when one is supplied.
  const std::map<std::string, std::string> values{
      {"TRUST_NAME", "Oak {{TRUST_NAME}} Trust"},
      {"GRANTOR_NAME", "{{TRUSTEE_NAME}}"},
      {"TRUSTEE_NAME", "T"},
      {"EFFECTIVE_DATE", "2024-01-01"},
  };
  struct Case {
    std::string wording;
    std::string expected;
  };
  // With three braces the inner pair counts. Taking the first two as the opening would read the
  // key as "{TRUSTEE_NAME" and fill nothing. A space inside the braces or a missing close leaves
  // the text untouched.
  const Case cases[] = {
      // A value that names a placeholder, its own or another, is inserted as written.
      {"{{TRUST_NAME}} and {{TRUST_NAME}}", "Oak {{TRUST_NAME}} Trust and Oak {{TRUST_NAME}} Trust"},
      {"{{GRANTOR_NAME}} to {{TRUSTEE_NAME}}", "{{TRUSTEE_NAME}} to T"},
      // The date is left for the screen; unknown keys and bracketed prompts stay as written.
      {"as of {{EFFECTIVE_DATE}}: [Asset Description] {{STATE}}", "as of {{EFFECTIVE_DATE}}: [Asset Description] {{STATE}}"},
      {"{{{TRUSTEE_NAME}}}", "{T}"},
      {"{{ TRUSTEE_NAME}} {{TRUSTEE_NAME", "{{ TRUSTEE_NAME}} {{TRUSTEE_NAME"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_transfer_wording(c.wording, values), c.expected) << c.wording;
}

}  // namespace
}  // namespace keldravine::commands

namespace keldravine::commands {
namespace {

class TransferWordingCommand : public keldravine::testing::CommandFixture {
 protected:
  // Reads the template row directly, so expected texts do not come from the command under test.
  // The lock is released on return, before a caller goes on to generate wording. "(missing)" holds
  // no placeholder, so a lost row fails the caller's placeholder check.
  std::string seeded(std::string_view template_id) {
    auto held = database_->lock();
    return (**held)
        .query_row("SELECT default_terms FROM templates WHERE id = ?", {template_id},
                   [](const db::Row& row) { return row.text(0); })
        .value_or("(missing)");
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The error is
  // streamed only on failure, so error() is not called on a successful result; after a failure the
  // caller goes on with an empty text.
  std::string wording(const std::string& trust_id, const std::string& asset_type) {
    auto text = generate_transfer_wording(*database_, trust_id, asset_type);
    EXPECT_TRUE(text.has_value()) << text.error();
    return text.value_or("");
  }
  // Oak Trust with grantors G and H, primary trustee T and a co-trustee C.
  void add_oak_trust() {
    exec("INSERT INTO trusts (id, name, type, created_at, updated_at, effective_date) "
         "VALUES ('t-oak', 'Oak Trust', 'living', 'c', 'u', '2024-01-01')");
    exec("INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't-oak', 'G'), ('g2', 't-oak', 'H')");
    // The co-trustee comes first both by insertion and by id, so taking simply the first trustee
    // would give C. The expected T shows that the role decides.
    exec("INSERT INTO trustees (id, trust_id, name, role) VALUES ('c1', 't-oak', 'C', 'co_trustee'), "
         "('p1', 't-oak', 'T', 'primary')");
  }
  // The search resumes after the inserted text, so a `to` that contains `from` cannot loop. `from`
  // must not be empty, since an empty match is found at every position and the loop would not end.
  static std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  }

};

TEST_F(TransferWordingCommand, EveryAssetTypeGetsItsTemplateFilled) {
  add_oak_trust();
  const std::pair<std::string, std::string> cases[] = {
      {"real_estate", "asset_assignment_real_estate"},   {"bank_account", "asset_assignment_bank_account"},
      {"investment", "asset_assignment_investment"},     {"vehicle", "asset_assignment_vehicle"},
      {"personal_property", "asset_assignment_personal_property"},
      {"business_interest", "asset_assignment_business"}, {"insurance", "asset_assignment_insurance"},
      {"other", "asset_assignment_other"},               {"Vehicle", "asset_assignment_other"},
      {"custom", "asset_assignment_other"},              {"", "asset_assignment_other"},
  };
  for (const auto& [type, id] : cases) {
    SCOPED_TRACE(type);
    const std::string stored = seeded(id);
    // Without this check a template lacking the placeholder would pass with no grantor filled in.
    ASSERT_NE(stored.find("{{GRANTOR_NAME}}"), std::string::npos);
    // Both grantors appear, joined by a comma. Replacing one key after another is enough here
    // because none of these values contains braces.
    std::string expected = replaced(stored, "{{GRANTOR_NAME}}", "G, H");
    expected = replaced(expected, "{{TRUSTEE_NAME}}", "T");
    expected = replaced(expected, "{{TRUST_NAME}}", "Oak Trust");
    const auto text = wording("t-oak", type);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("{{TRUST_NAME}}"), std::string::npos);
    // The investment template is the one among these without an effective date; the others must
    // still carry the placeholder after filling.
    EXPECT_EQ(text.find("{{EFFECTIVE_DATE}}") != std::string::npos, id != "asset_assignment_investment");
  }
}

TEST_F(TransferWordingCommand, MissingTemplatesFallBackByAssetType) {
  add_oak_trust();
  // The fallbacks are the seeded wordings themselves: a deleted row changes nothing for these two.
  const std::string seeded_insurance = wording("t-oak", "insurance");
  // Both texts are captured while the rows still exist, to be compared after the deletions.
  const std::string seeded_other = wording("t-oak", "other");
  exec("DELETE FROM templates WHERE id = 'asset_assignment_other'");
  EXPECT_EQ(wording("t-oak", "other"), seeded_other);
  exec("DELETE FROM templates WHERE id IN ('asset_assignment_insurance', 'asset_assignment_vehicle')");
  // A row whose text is NULL is treated like a missing row.
  exec("UPDATE templates SET default_terms = NULL WHERE id = 'asset_assignment_bank_account'");
  EXPECT_EQ(wording("t-oak", "insurance"),
            "G, H (whether one person or more, the \"Grantor\") hereby assigns and transfers to T, as Trustee of Oak "
            "Trust, all of the Grantor's right, title and interest in the following insurance policy: [Policy Number] "
            "issued by [Insurance Company]. This assignment is effective as of {{EFFECTIVE_DATE}}.");
  EXPECT_EQ(wording("t-oak", "insurance"), seeded_insurance);
  const std::string general =
      "G, H (whether one person or more, the \"Grantor\") hereby transfers and assigns to T, as Trustee of Oak "
      "Trust, all of the Grantor's right, title and interest in the following asset: [Asset Description]. This "
      "transfer is effective as of {{EFFECTIVE_DATE}}.";
  // The general row was deleted above, so this text can come only from the built-in fallback, not
  // from a second lookup.
  EXPECT_EQ(wording("t-oak", "vehicle"), general);
  EXPECT_EQ(wording("t-oak", "bank_account"), general);
}

TEST_F(TransferWordingCommand, UnfilledPlaceholdersStayAsWritten) {
  // Only a co-trustee: no trustee name to fill. An unknown trust has no names but the empty
  // grantor list.
  exec("INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t-co', 'Elm Trust', 'living', 'c', 'u')");
  exec("INSERT INTO trustees (id, trust_id, name, role) VALUES ('c1', 't-co', 'C', 'co_trustee')");
  exec("INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't-co', 'G')");
  const auto text = wording("t-co", "other");
  // The co-trustee is not used in place of the absent primary trustee.
  EXPECT_NE(text.find("{{TRUSTEE_NAME}}"), std::string::npos);
  EXPECT_NE(text.find("Elm Trust"), std::string::npos);
  // An unknown trust is no error: the grantor placeholder becomes empty text, while the trust and
  // trustee placeholders remain.
  EXPECT_EQ(wording("no-such-trust", "other"), replaced(seeded("asset_assignment_other"), "{{GRANTOR_NAME}}", ""));
}

TEST_F(TransferWordingCommand, DispatchedByName) {
  add_oak_trust();
  dispatch::State state{database_.get()};
  const json::Value args{{"trustId", "t-oak"}, {"assetType", "real_estate"}};
  auto reply = dispatch::dispatch(state, dispatch::Call{"generate_transfer_wording", &args});
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok) << reply->payload;
  // The payload is JSON text, so the wording is compared in its quoted and escaped form.
  EXPECT_EQ(reply->payload, json::quote(wording("t-oak", "real_estate")));

  // A missing assetType is refused, although an empty one is accepted and gets the general
  // template. The refusal still arrives as a reply.
  const json::Value missing{{"trustId", "t-oak"}};
  reply = dispatch::dispatch(state, dispatch::Call{"generate_transfer_wording", &missing});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->payload,
            "invalid args `assetType` for command `generate_transfer_wording`: command generate_transfer_wording "
            "missing required key assetType");
}

}  // namespace
}  // namespace keldravine::commands
