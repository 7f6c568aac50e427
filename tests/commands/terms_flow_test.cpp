// A trust's terms from creation to a flushed clause configuration, every step a dispatcher call.

#include <gtest/gtest.h>

#include <memory>

#include "db/database.hpp"
#include "encryption/lock_state.hpp"
#include "app/dispatcher.hpp"
#include "support/command_fixture.hpp"

namespace keldravine::commands {
namespace {

// Adds no rows of its own. The trust and its parties come from commands, so the defaults that
// creation sets up are part of what is tested.
class TermsFlowTest : public testing::CommandFixture {
 protected:
  // A reply that is not a string becomes a marker text with the reply in it, so a wrong type shows
  // up in the failed comparison instead of as an exception from get.
  std::string text(std::string_view name, const json::Value& args) {
    auto value = ok(name, args);
    return value.is_string() ? value.get<std::string>() : "<not a text: " + json::dump(value) + ">";
  }
  // Goes through get_trust instead of SQL. A missing key and a null both read as "<null>".
  std::string stored_terms(const std::string& trust_id) {
    auto trust = ok("get_trust", {{"id", trust_id}});
    return trust.contains("terms") && trust["terms"].is_string() ? trust["terms"].get<std::string>() : "<null>";
  }
};

TEST_F(TermsFlowTest, PartiesRegenerateTheStoredTermsAndThePreviewFillsThem) {
  auto trust = ok("create_trust",
                  {{"name", "Lee Family Trust"}, {"trustType", "living"}, {"state", "CA"}, {"effectiveDate", "2024-01-15"}});
  ASSERT_TRUE(trust.contains("id"));
  const std::string id = trust["id"].get<std::string>();
  const json::Value of_trust = {{"trustId", id}};

  // The default configuration includes the core clauses; their placeholders stay in raw terms.
  const std::string initial = text("generate_terms_command", of_trust);
  EXPECT_NE(initial.find("known as {{TRUST_NAME}}"), std::string::npos) << initial;
  // Generating returns the text without storing it. The stored terms stay null until the first
  // party is added.
  EXPECT_EQ(stored_terms(id), "<null>");

  auto grantor = ok("create_entity", {{"entityType", "grantor"},
                                      {"trustId", id},
                                      {"name", "Ann Lee"},
                                      {"data", {{"address", "1 Main St"}, {"city", "Springfield"}}}});
  ASSERT_TRUE(grantor.is_string());
  ok("create_entity", {{"entityType", "trustee"},
                       {"trustId", id},
                       {"name", "Tom Lee"},
                       {"data", {{"role", "primary"}, {"powers", "make_distributions"}}}});
  ok("create_entity", {{"entityType", "beneficiary"},
                       {"trustId", id},
                       {"name", "Kim Lee"},
                       {"data", {{"is_primary", true}, {"percentage", 100}}}});

  const std::string raw = text("generate_terms_command", of_trust);
  // Creating the parties stored the raw form, so the column holds placeholders and no names.
  EXPECT_EQ(stored_terms(id), raw);
  EXPECT_NE(raw.find("{{TRUST_NAME}}"), std::string::npos);

  const std::string preview = text("generate_terms_preview_command", of_trust);
  for (const char* filled : {"known as Lee Family Trust", "as of 2024-01-15", "between Ann Lee", "residing at 1 Main St, Springfield"}) {
    EXPECT_NE(preview.find(filled), std::string::npos) << filled << "\n" << preview;
  }
  // No placeholder may survive: a known key without a value becomes empty text and an unknown one
  // a blank line.
  EXPECT_EQ(preview.find("{{"), std::string::npos) << preview;

  // An entity change overwrites the user's edits; with auto_regenerate off they survive.
  ok("update_trust_terms", {{"trustId", id}, {"terms", "edited by hand"}});
  ok("update_entity", {{"entityType", "grantor"},
                       {"id", grantor.get<std::string>()},
                       {"trustId", id},
                       {"data", {{"name", "Ann B. Lee"}, {"address", "1 Main St"}}}});
  // The grantor's name changed, yet the result equals the earlier raw text, because raw terms hold
  // {{GRANTOR_NAME}} and not the name. The new name shows in the preview at the end.
  EXPECT_EQ(stored_terms(id), raw);
  exec("UPDATE trusts SET auto_regenerate = 0");
  ok("update_trust_terms", {{"trustId", id}, {"terms", "edited by hand"}});
  ok("create_entity", {{"entityType", "trust_protector"}, {"trustId", id}, {"name", "Pat"}, {"data", nullptr}});
  EXPECT_EQ(stored_terms(id), "edited by hand");
  // NULL switches regeneration back on, so the flush below may write the terms.
  exec("UPDATE trusts SET auto_regenerate = NULL");

  // A staged configuration becomes final on flush and the stored terms follow it.
  const std::string staged =
      R"([{"clause_id":"trust_declaration","category":"core","is_included":true,)"
      R"("custom_text":"{{TRUST_NAME}} for {{GRANTOR_NAME}}, trustee {{TRUSTEE_NAME}}: {{DISTRIBUTION_STANDARD}}.","order":1}])";
  ok("save_temp_clause_configs", {{"trustId", id}, {"clauses", staged}});
  EXPECT_EQ(ok("check_temp_exists", of_trust), true);
  // Staging alone leaves the stored terms untouched; they change at the flush.
  EXPECT_EQ(stored_terms(id), "edited by hand");
  ok("flush_temp_to_final", of_trust);
  EXPECT_EQ(ok("check_temp_exists", of_trust), false);
  // If the reply does not parse, the null fallback makes the comparison fail instead of reading an
  // empty result.
  EXPECT_EQ(json::parse(text("get_trust_clause_configs", of_trust)).value_or(json::Value())["clauses"], staged);
  EXPECT_EQ(stored_terms(id), "{{TRUST_NAME}} for {{GRANTOR_NAME}}, trustee {{TRUSTEE_NAME}}: {{DISTRIBUTION_STANDARD}}.\n\n");
  // The grantor name is the updated one. The distribution standard follows from make_distributions
  // in the primary trustee's powers, and the trust protector added meanwhile has no placeholder in
  // this text.
  EXPECT_EQ(text("generate_terms_preview_command", of_trust),
            "Lee Family Trust for Ann B. Lee, trustee Tom Lee: health, education, maintenance, and support (HEMS).\n\n");
}

}  // namespace
}  // namespace keldravine::commands
