/*
 * Drives the tax id commands through the fixture's helpers and checks both the replies and the
 * JSON kept in the trust's trust_settings column. The tax id is one key of that object, so set and
 * clear are checked against the whole stored text. With a key held, that one value is stored as
 * ciphertext inside plain JSON, and get turns it back. The last test calls mask_tax_id directly
 * and needs no database.
 */
#include "commands/tax_id.hpp"
#include "encryption/encryption.hpp"
#include "support/command_fixture.hpp"

namespace keldravine::testing {
namespace {

using TaxId = CommandFixture;

TEST_F(TaxId, SetGetAndClearKeepTheOtherSettings) {
  step_clock();
  const auto trust = create_trust();
  const auto settings = [&] { return row("SELECT trust_settings FROM trusts WHERE id = ?1", trust)["trust_settings"]; };
  const auto updated_at = ok("get_trust", {{"id", trust}})["updated_at"];
  EXPECT_TRUE(ok("get_trust_tax_id", {{"trustId", trust}}).is_null());

  EXPECT_TRUE(ok("set_trust_tax_id", {{"trustId", trust}, {"taxId", "12-3456789"}}).is_null());
  EXPECT_EQ(ok("get_trust_tax_id", {{"trustId", trust}}), "12-3456789");
  EXPECT_EQ(settings(), R"({"auto_regenerate":true,"tax_id":"12-3456789"})");

  ok("set_trust_tax_id", {{"trustId", trust}, {"taxId", "98-7654321"}});
  EXPECT_EQ(ok("get_trust_tax_id", {{"trustId", trust}}), "98-7654321");

  EXPECT_TRUE(ok("clear_trust_tax_id", {{"trustId", trust}}).is_null());
  EXPECT_TRUE(ok("get_trust_tax_id", {{"trustId", trust}}).is_null());
  EXPECT_EQ(settings(), R"({"auto_regenerate":true})");
  ok("clear_trust_tax_id", {{"trustId", trust}});
  EXPECT_EQ(settings(), R"({"auto_regenerate":true})");

  // Neither the trust's time nor its terms change for a tax id.
  EXPECT_EQ(ok("get_trust", {{"id", trust}})["updated_at"], updated_at);
  // Four rows for four calls: the second clear found no tax id to remove and is logged like the
  // first. The details never carry the number itself.
  EXPECT_EQ(rows("SELECT details FROM audit_logs WHERE trust_id = ?1 AND action = 'update' ORDER BY timestamp", trust),
            json::Value::array({{{"details", "Updated tax ID"}},
                                {{"details", "Updated tax ID"}},
                                {{"details", "Cleared tax ID"}},
                                {{"details", "Cleared tax ID"}}}));
  for (const char* command : {"get_trust_tax_id", "clear_trust_tax_id"}) {
    EXPECT_EQ(error(command, {{"trustId", "no-such-trust"}}), "Query returned no rows");
  }
  EXPECT_EQ(error("set_trust_tax_id", {{"trustId", "no-such-trust"}, {"taxId", "1"}}), "Query returned no rows");
}

TEST_F(TaxId, IsEncryptedWhileAKeyIsHeld) {
  const auto trust = create_trust();
  hold_key();
  ok("set_trust_tax_id", {{"trustId", trust}, {"taxId", "12-3456789"}});
  auto stored = json::parse(row("SELECT trust_settings FROM trusts WHERE id = ?1", trust)["trust_settings"].get<std::string>());
  ASSERT_TRUE(stored);
  const auto cipher = (*stored)["tax_id"].get<std::string>();
  EXPECT_TRUE(encryption::is_encrypted_data(cipher)) << cipher;
  EXPECT_EQ(ok("get_trust_tax_id", {{"trustId", trust}}), "12-3456789");
  // Without the key (or with another one) the stored value comes back as it is.
  drop_key();
  EXPECT_EQ(ok("get_trust_tax_id", {{"trustId", trust}}), cipher);
  // A key that does not fit is treated like no key: get succeeds and hands out the ciphertext, so
  // a caller cannot take success as proof of a readable number.
  hold_key("another passphrase");
  EXPECT_EQ(ok("get_trust_tax_id", {{"trustId", trust}}), cipher);
}

TEST_F(TaxId, SettingsThatAreNotAnObjectAreReplaced) {
  const auto trust = create_trust();
  // An array, malformed JSON and a JSON string. Get answers null for each, and set starts from an
  // empty object, so auto_regenerate does not appear in the result.
  for (const char* broken : {"[1,2]", "{broken", "\"text\""}) {
    SCOPED_TRACE(broken);
    exec(std::string("UPDATE trusts SET trust_settings = '") + broken + "'");
    EXPECT_TRUE(ok("get_trust_tax_id", {{"trustId", trust}}).is_null());
    // An empty tax id is stored as an empty text; it does not act as a clear.
    ok("set_trust_tax_id", {{"trustId", trust}, {"taxId", ""}});
    EXPECT_EQ(row("SELECT trust_settings FROM trusts WHERE id = ?1", trust)["trust_settings"], R"({"tax_id":""})");
  }
  exec("UPDATE trusts SET trust_settings = NULL");
  ok("clear_trust_tax_id", {{"trustId", trust}});
  EXPECT_EQ(row("SELECT trust_settings FROM trusts WHERE id = ?1", trust)["trust_settings"], "{}");
}

TEST(MaskTaxId, KeepsTheLastFourCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"12-3456789", "*****6789"}, {"123456789", "*****6789"}, {"12345", "*****2345"},
      {"1234", "****"},            {"12", "****"},             {"", "****"},
      // Characters, not bytes: a cut inside a multi-byte character would give broken text.
      {"ab\u20ac123", "*****\u20ac123"}, {"\u00e9\u00e9\u00e9\u00e9\u00e9", "*****\u00e9\u00e9\u00e9\u00e9"},
      {"\u00e9123", "****"}, {"12\U0001F600456", "*****\U0001F600456"},
  };
  for (const auto& [tax_id, masked] : cases) EXPECT_EQ(commands::mask_tax_id(tax_id), masked) << tax_id;
}

}  // namespace
}  // namespace keldravine::testing
