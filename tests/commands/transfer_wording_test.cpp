#include "commands/transfer_wording.hpp"

#include <gtest/gtest.h>

namespace keldravine::commands {
namespace {

TEST(TransferWordingPieces, AssetTypesChooseTheirTemplate) {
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
  EXPECT_EQ(fallback_transfer_wording("insurance").size(), 265u);
  EXPECT_EQ(fallback_transfer_wording("vehicle").size(), 226u);
  EXPECT_EQ(fallback_transfer_wording("other"), fallback_transfer_wording("Insurance"));
}

TEST(TransferWordingPieces, FillingReplacesEveryOccurrenceOnce) {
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
