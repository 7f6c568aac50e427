// Which fields are personal, the entity field routines, and the rewrites of stored values.

#include "encryption/pii.hpp"

#include <gtest/gtest.h>

#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"

namespace keldravine::encryption {
namespace {

// Checks which entity fields count as personal and how their values pass between plain and
// encrypted form. The key set through set_stored_db_key is shared state that the entity routines
// and seal_if_plain read, so calls made before it is set show the behaviour without a key. Results
// are opened with decrypt_with_key_hex and an explicit key, which tests the encryption apart from
// the entity decrypting routine. kKey is 64 hex digits, that is 32 bytes.
const std::string kKey(64, '7');

// The held key outlives a test, so the state is reset on both sides; a leftover key would break
// the checks that expect none.
class PersonalFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_lock_state_for_tests(); }
  void TearDown() override { reset_lock_state_for_tests(); }
};

TEST_F(PersonalFieldsTest, TableOfPersonalFields) {
  const std::map<std::string, std::vector<std::string>> expected = {
      {"beneficiary", {"date_of_birth", "address", "city", "state", "zip", "email", "phone"}},
      {"trustee", {"date_of_birth", "address", "city", "state", "zip", "email", "phone", "compensation"}},
      {"grantor", {"address", "city", "state", "zip", "email", "phone"}},
      {"representative", {"phone", "email", "address", "city", "state", "zip", "authority"}},
      {"trust_protector", {"phone", "email", "address", "city", "state", "zip"}},
      {"asset", {"account_number", "address", "city", "state", "zip"}},
  };
  // The loop below walks only the expected types, so the size check is what catches an extra type
  // in the table.
  ASSERT_EQ(PII_FIELDS.size(), expected.size());
  for (const auto& [type, fields] : expected) {
    const auto found = pii_fields_for(type);
    // Vector equality also fixes the order of the fields, not just their presence.
    EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()), fields) << type;
  }
  // Lookup is exact: another case, a plural or an unknown type gives an empty list, not an error.
  for (const char* none : {"document", "meeting_minute", "Beneficiary", "beneficiaries", ""}) {
    EXPECT_TRUE(pii_fields_for(none).empty()) << none;
  }
}

TEST_F(PersonalFieldsTest, EncryptTouchesOnlyPersonalStrings) {
  // One field per case: name is not personal, email is empty, phone is null, zip is personal but a
  // number, and city is absent.
  const json::Value beneficiary = {{"name", "Ann"}, {"email", ""}, {"phone", nullptr}, {"zip", 12345},
                                   {"address", "1 Main St"}};
  EXPECT_EQ(encrypt_entity_fields("beneficiary", beneficiary), beneficiary);  // no key held

  set_stored_db_key(kKey);
  const auto encrypted = encrypt_entity_fields("beneficiary", beneficiary);
  EXPECT_EQ(encrypted.at("name"), "Ann");
  EXPECT_TRUE(encrypted.at("phone").is_null());
  EXPECT_EQ(encrypted.at("zip"), 12345);
  EXPECT_FALSE(encrypted.contains("city"));
  // Unlike null, an empty string is encrypted, so all 40 characters here are overhead.
  EXPECT_EQ(encrypted.at("email").get<std::string>().size(), 40u);  // the empty text too
  EXPECT_EQ(decrypt_with_key_hex(kKey, encrypted.at("address").get<std::string>()), "1 Main St");
  EXPECT_EQ(beneficiary.at("address"), "1 Main St");  // input unchanged

  // A value that already looks encrypted is encrypted again.
  const auto twice = encrypt_entity_fields("beneficiary", encrypted);
  // Taking off one layer gives the earlier ciphertext, not "1 Main St", so encrypting twice needs
  // decrypting twice.
  EXPECT_EQ(decrypt_with_key_hex(kKey, twice.at("address").get<std::string>()),
            encrypted.at("address").get<std::string>());

  const json::Value asset = {{"name", "Savings"}, {"notes", "n"}, {"value", 100.0}, {"account_number", "9876"},
                             {"city", "Austin"}};
  const auto encrypted_asset = encrypt_entity_fields("asset", asset);
  EXPECT_EQ(encrypted_asset.at("name"), "Savings");
  EXPECT_EQ(encrypted_asset.at("notes"), "n");
  EXPECT_EQ(encrypted_asset.at("value"), 100.0);
  EXPECT_TRUE(is_encrypted_data(encrypted_asset.at("account_number").get<std::string>()));
  EXPECT_TRUE(is_encrypted_data(encrypted_asset.at("city").get<std::string>()));

  // With a key held, an unlisted type or a value that is not an object still comes back unchanged
  // in both directions.
  for (const auto& [type, value] : std::vector<std::pair<std::string, json::Value>>{
           {"Beneficiary", beneficiary}, {"document", beneficiary}, {"beneficiary", json::Value::array({"x"})},
           {"beneficiary", "text"}}) {
    EXPECT_EQ(encrypt_entity_fields(type, value), value) << type;
    EXPECT_EQ(decrypt_entity_fields(type, value), value) << type;
  }
}

TEST_F(PersonalFieldsTest, DecryptOpensWhatTheHeldKeyOpens) {
  const std::string other_key(64, '8');
  const json::Value stored = {{"email", *encrypt_with_key_hex(other_key, "a@b.c")},
                              {"phone", *encrypt_with_key_hex(kKey, "555")},
                              {"city", "Plain City"},
                              {"name", *encrypt_with_key_hex(kKey, "not personal")}};
  set_stored_db_key(kKey);
  const auto read = decrypt_entity_fields("trustee", stored);
  // A value the held key cannot open stays as stored, and the fields after it are still decrypted.
  EXPECT_EQ(read.at("email"), stored.at("email"));
  EXPECT_EQ(read.at("phone"), "555");
  EXPECT_EQ(read.at("city"), "Plain City");
  // This one would open with the held key, but name is not in the trustee list, so it is left
  // alone.
  EXPECT_EQ(read.at("name"), stored.at("name"));
}

TEST_F(PersonalFieldsTest, RewritesOfStoredValues) {
  const std::string new_key(64, '9');
  const std::string under_old = *encrypt_with_key_hex(kKey, "555");
  const std::string under_other = *encrypt_with_key_hex(new_key, "556");

  // Here nullopt means there is nothing to rewrite.
  EXPECT_EQ(seal_if_plain("555"), std::nullopt);  // no key held
  set_stored_db_key(kKey);
  const auto sealed = seal_if_plain("555");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(decrypt_with_key_hex(kKey, *sealed), "555");
  // Empty text is skipped here, although encrypt_entity_fields encrypts it.
  EXPECT_EQ(seal_if_plain(""), std::nullopt);
  EXPECT_EQ(seal_if_plain(under_old), std::nullopt);

  const auto change = reseal(kKey, new_key);
  const auto resealed = change(under_old);
  ASSERT_TRUE(resealed);
  EXPECT_EQ(decrypt_with_key_hex(new_key, *resealed), "555");
  // The last value is already under new_key, which the old key cannot open; leaving it avoids a
  // second layer.
  for (const std::string& left : {std::string("plain"), std::string(), under_other}) {
    EXPECT_EQ(change(left), std::nullopt) << left;
  }
}

}  // namespace
}  // namespace keldravine::encryption
