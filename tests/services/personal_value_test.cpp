// What a document prints of one stored personal value, decided where it is opened.

#include "services/personal_value.hpp"

#include <gtest/gtest.h>

#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"

namespace keldravine::services {
namespace {

// Both keys are 64 hex digits and differ only in value, so a case sealed under the second fails to
// open because the key does not match, not because the key is malformed.
constexpr std::string_view kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr std::string_view kOtherKey = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
// An account number that reads as Base64 of 33 bytes, as a plaintext may.
constexpr std::string_view kBase64Account = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";

class PersonalValue : public ::testing::Test {
 protected:
  // The held key outlives a single test, so it is cleared on both sides: no test starts with a key
  // from an earlier one or leaves its own behind.
  void SetUp() override { encryption::reset_lock_state_for_tests(); }
  void TearDown() override { encryption::reset_lock_state_for_tests(); }
  static std::string sealed(std::string_view plain, std::string_view key = kKey) {
    return *encryption::encrypt_with_key_hex(key, plain);
  }
};

TEST_F(PersonalValue, OpenedOnceAndPrintedByWhatCameOfIt) {
  // Guards the table below: if the account did not read as encrypted, the clear value that does
  // not open would come out as clear instead of sealed.
  ASSERT_TRUE(encryption::is_encrypted_data(kBase64Account));
  using From = OpenedValue::From;
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool key_held;
    From from;
    std::string hidden, revealed;  // printed with reveal off and on
  };
  // The sealed account shows why a value is opened once: the plaintext again reads as encrypted,
  // and a second opening would fail and print "****" even with reveal on.
  const Case cases[] = {
      {"NULL", std::nullopt, true, From::nothing, "", ""},
      {"the empty text", "", true, From::nothing, "", ""},
      {"the empty text stored encrypted", sealed(""), true, From::nothing, "", ""},
      {"a plaintext that reads as Base64, stored encrypted", sealed(kBase64Account), true, From::opened, "****",
       std::string(kBase64Account)},
      {"an address stored encrypted", sealed("1 Main St"), true, From::opened, "****", "1 Main St"},
      {"a value stored in clear", "1 Main St", true, From::clear, "1 Main St", "1 Main St"},
      {"a clear value that looks encrypted and does not open", std::string(kBase64Account), true, From::sealed,
       "****", "****"},
      {"another key's value", sealed("1 Main St", kOtherKey), true, From::sealed, "****", "****"},
      {"no key held", sealed("1 Main St"), false, From::sealed, "****", "****"},
      // Without the key an encrypted empty text cannot be told from any other.
      {"the empty text stored encrypted, no key held", sealed(""), false, From::sealed, "****", "****"},
  };
  for (const auto& c : cases) {
    // Without this reset the key from the previous case would still be held in the cases that
    // expect none.
    encryption::reset_lock_state_for_tests();
    if (c.key_held) encryption::set_stored_db_key(std::string(kKey));
    const auto opened = open_personal(c.stored);
    EXPECT_EQ(opened.from, c.from) << c.name;
    EXPECT_EQ(opened.empty(), c.from == From::nothing) << c.name;
    EXPECT_EQ(printed(opened, false), c.hidden) << c.name;
    EXPECT_EQ(printed(opened, true), c.revealed) << c.name;
  }
}

}  // namespace
}  // namespace keldravine::services
