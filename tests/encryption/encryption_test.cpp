// The passphrase record, the database key, the field form and the passphrase rules.

#include "encryption/encryption.hpp"

#include <gtest/gtest.h>

#include "encryption/codec.hpp"
#include "encryption/crypto.hpp"
#include "encryption/lock_state.hpp"

namespace keldravine::encryption {
namespace {

// Sixty-four hex digits are the 32 bytes of an AES-256 key, here all 0xaa and below all 0xbb.
const std::string kKey(64, 'a');
const std::string kOtherKey(64, 'b');

// The lock state belongs to the whole process, so it is cleared on both sides of a test. Otherwise
// a key held by one test would change what the held-key functions return in the next.
class FieldEncryption : public ::testing::Test {
 protected:
  void SetUp() override { reset_lock_state_for_tests(); }
  void TearDown() override { reset_lock_state_for_tests(); }
};

TEST_F(FieldEncryption, RecordAndKeyForms) {
  const std::string record = set_app_passphrase("correct horse 1!");
  // 32 bytes of salt become 44 Base64 characters, then come a colon and 44 characters of hash: 44
  // + 1 + 44 = 89.
  ASSERT_EQ(record.size(), 89u);
  const auto salt = get_salt_from_hash(record);
  ASSERT_TRUE(salt);
  EXPECT_EQ(salt->size(), 44u);
  EXPECT_EQ(base64_decode(*salt)->size(), 32u);
  EXPECT_EQ(record[44], ':');
  // Held, with the locked flag set; no key derived.
  EXPECT_EQ(snapshot_lock_state().passphrase_hash, record);
  EXPECT_TRUE(is_app_locked());
  EXPECT_FALSE(is_unlocked());

  const std::string hash = record.substr(45);
  EXPECT_TRUE(verify_passphrase("correct horse 1!", *salt, hash));
  EXPECT_FALSE(verify_passphrase("correct horse 1?", *salt, hash));
  // A hash that is cut short must not pass as a matching prefix.
  EXPECT_FALSE(verify_passphrase("correct horse 1!", *salt, hash.substr(0, 43)));
  // A salt that cannot be decoded counts as a failed check and does not throw.
  EXPECT_FALSE(verify_passphrase("correct horse 1!", "not base64!", hash));

  const Secret key = derive_db_key("correct horse 1!", *salt);
  EXPECT_EQ(key.size(), 64u);
  EXPECT_EQ(key.view().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(key, derive_db_key("correct horse 1!", *salt));
  EXPECT_NE(key, derive_db_key("correct horse 2!", *salt));
  // Failure is reported as an empty secret, not as an optional, so a caller has to test for
  // emptiness before taking the result as a key.
  EXPECT_EQ(derive_db_key("correct horse 1!", "***"), "");
  EXPECT_NE(generate_salt(), generate_salt());
}

TEST_F(FieldEncryption, SaltOfRecord) {
  EXPECT_EQ(get_salt_from_hash("abc:def"), "abc");
  // An empty salt in front of the colon is still a salt that was found. None is returned only when
  // the record does not have exactly one colon.
  EXPECT_EQ(get_salt_from_hash(":def"), "");
  EXPECT_FALSE(get_salt_from_hash("abcdef"));
  EXPECT_FALSE(get_salt_from_hash("a:b:c"));
}

TEST_F(FieldEncryption, ValueFormRoundTripsWithFreshNonces) {
  const auto empty = encrypt_with_key_hex(kKey, "");
  ASSERT_TRUE(empty);
  // Those 28 bytes fill ten Base64 groups, the last one padded, hence 40 characters even for an
  // empty value.
  EXPECT_EQ(empty->size(), 40u);  // 12 + 0 + 16 bytes
  EXPECT_EQ(decrypt_with_key_hex(kKey, *empty), "");

  const auto first = encrypt_with_key_hex(kKey, "12 Elm Street, Zürich");
  const auto second = encrypt_with_key_hex(kKey, "12 Elm Street, Zürich");
  ASSERT_TRUE(first && second);
  // The same text gives a different result each time, so stored values cannot be compared or
  // searched by their encrypted form.
  EXPECT_NE(*first, *second);
  // The size counts bytes: ü takes two, so the 21 characters are 22 bytes and the whole value is
  // 50.
  EXPECT_EQ(base64_decode(*first)->size(), 28u + std::string("12 Elm Street, Zürich").size());
  EXPECT_EQ(decrypt_with_key_hex(kKey, *first), "12 Elm Street, Zürich");
  EXPECT_EQ(decrypt_with_key_hex(kKey, *second), "12 Elm Street, Zürich");
  // Upper-case key digits are the same key.
  std::string upper = kKey;
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(decrypt_with_key_hex(upper, *first), "12 Elm Street, Zürich");

  // GCM checks the tag before the text is accepted, so a wrong key gives none and not garbled
  // text.
  EXPECT_FALSE(decrypt_with_key_hex(kOtherKey, *first));
  std::string damaged = *base64_decode(*first);
  // Bytes 0 to 11 are the nonce, so index 14 is the third byte of the ciphertext.
  damaged[14] ^= 1;
  EXPECT_FALSE(decrypt_with_key_hex(kKey, base64_encode(damaged)));
  // Twenty bytes hold the nonce but only half of a tag.
  EXPECT_FALSE(decrypt_with_key_hex(kKey, base64_encode(damaged.substr(0, 20))));
  EXPECT_FALSE(decrypt_with_key_hex(kKey, base64_encode("short")));
  EXPECT_FALSE(decrypt_with_key_hex(kKey, "not base64"));
}

TEST_F(FieldEncryption, BadKeyTextsGiveNone) {
  const auto sealed = encrypt_with_key_hex(kKey, "x");
  ASSERT_TRUE(sealed);
  // In order: an odd number of digits, 31 bytes, 33 bytes, two texts of the right length with one
  // character that is not a hex digit, and no key at all.
  for (const std::string& key : {std::string(63, 'a'), std::string(62, 'a'), std::string(66, 'a'),
                                 std::string(63, 'a') + "g", std::string(63, 'a') + " ", std::string()}) {
    EXPECT_FALSE(encrypt_with_key_hex(key, "x")) << key;
    EXPECT_FALSE(decrypt_with_key_hex(key, *sealed)) << key;
  }
}

TEST_F(FieldEncryption, PlaintextThatIsNotUtf8IsRefused) {
  const auto raw_key = hex_decode(kKey).value();
  // Seal invalid UTF-8 by hand: the open side must not hand it out as text.
  const std::string nonce(12, '\x01');
  // The cipher works on bytes and seals these without complaint. The tag is therefore valid below,
  // and the refusal can come only from the check of the opened text.
  const auto sealed = aes256gcm_seal(raw_key, nonce, "\xff\xfe");
  ASSERT_TRUE(sealed);
  EXPECT_FALSE(decrypt_with_key_hex(kKey, base64_encode(nonce + *sealed)));
}

TEST_F(FieldEncryption, LooksEncryptedFromTwentyEightBytes) {
  // 28 bytes are a nonce and a tag around an empty value, the least a sealed value can be. The
  // test looks only at form and size and needs no key.
  EXPECT_FALSE(is_encrypted_data(base64_encode(std::string(27, 'x'))));
  EXPECT_TRUE(is_encrypted_data(base64_encode(std::string(28, 'x'))));
  EXPECT_FALSE(is_encrypted_data(base64_encode(std::string(28, 'x')) + "\n"));
  EXPECT_FALSE(is_encrypted_data("jane@example.com"));
  EXPECT_FALSE(is_encrypted_data(""));
  // Forty letters and digits are valid Base64 of 30 bytes: they look encrypted, fail to open,
  // and come back unchanged.
  const std::string forty = "abcdefghijABCDEFGHIJ0123456789abcdefghij";
  ASSERT_EQ(forty.size(), 40u);
  EXPECT_TRUE(is_encrypted_data(forty));
  set_stored_db_key(kKey);
  // When opening fails the input is returned as it was, so a plain value that happens to look
  // encrypted is not lost.
  EXPECT_EQ(decrypt_field_with_stored_key(forty), forty);
}

TEST_F(FieldEncryption, HeldKeyFunctions) {
  // No key held: everything passes through.
  EXPECT_FALSE(encrypt_with_stored_key("555-0100"));
  // The field form falls back to its input, while the call above reports none. A caller that must
  // know whether encryption took place needs the latter.
  EXPECT_EQ(encrypt_field_with_stored_key("555-0100"), "555-0100");
  // Sealing with an explicit key leaves the held state empty, so the next two checks still run
  // without a held key.
  const auto sealed = encrypt_with_key_hex(kKey, "555-0100").value();
  EXPECT_EQ(decrypt_field_with_stored_key(sealed), sealed);
  EXPECT_FALSE(decrypt_with_stored_key(sealed));

  set_stored_db_key(kKey);
  EXPECT_EQ(decrypt_field_with_stored_key(sealed), "555-0100");
  EXPECT_EQ(decrypt_with_stored_key(sealed), "555-0100");
  const std::string field = encrypt_field_with_stored_key("555-0100");
  EXPECT_TRUE(is_encrypted_data(field));
  EXPECT_EQ(decrypt_with_key_hex(kKey, field), "555-0100");
  // The hyphen is outside the Base64 alphabet, so this is taken as plain text even with a key
  // held. Plain and sealed values can thus be read through the same call.
  EXPECT_EQ(decrypt_field_with_stored_key("555-0100"), "555-0100");

  set_stored_db_key(kOtherKey);
  // With the wrong key held the caller gets the sealed text back and no error.
  EXPECT_EQ(decrypt_field_with_stored_key(sealed), sealed);
}

TEST(PassphraseRules, FirstBrokenRuleIsReported) {
  constexpr std::string_view kLength = "Passphrase must be at least 8 characters";
  constexpr std::string_view kNumber = "Passphrase must include at least one number";
  constexpr std::string_view kSymbol = "Passphrase must include at least one symbol (!@#$%^&*...)";
  struct Case {
    std::string_view passphrase;
    std::string_view message;  // empty: accepted
  };
  // Length is counted in bytes, but letters and numbers are judged by their Unicode class. The
  // rules run in the order length, number, symbol, so a row that expects the symbol message also
  // shows that the first two passed.
  const Case cases[] = {
      {"abcdefg", kLength},                      // seven characters, no digit either: length first
      {"", kLength},
      {"äöüé", kNumber},                          // four two-byte letters are eight bytes
      {"abcdefgh!", kNumber},
      {"abcdefg١٢٣!", kNumber},                 // Arabic-Indic digits are not 0 to 9
      {"abcdefg1", kSymbol},
      {"абвгдеж1", kSymbol},                     // Cyrillic letters are letters
      {"abcdefg1٣", kSymbol},                    // a non-ASCII digit is not a symbol
      {"abcdefg1Ⅻ", kSymbol},                    // nor a letter number (Nl)
      {"abcdefg1½", kSymbol},                    // nor another number (No)
      {"abcdef 1", ""},                          // a space is a symbol
      {"abcdef1!", ""},
      {"abcdef1\t", ""},                         // so is a control character
      {"abcdef1😀", ""},                         // and an emoji
      {"ñandú123€", ""},
  };
  for (const auto& c : cases) {
    const auto result = validate_passphrase_format(c.passphrase);
    if (c.message.empty()) {
      EXPECT_TRUE(result) << c.passphrase;
    } else {
      // error() may be read only from a failed result, so an unexpected success has to stop the
      // test here.
      ASSERT_FALSE(result) << c.passphrase;
      EXPECT_EQ(result.error(), c.message) << c.passphrase;
    }
  }
}

}  // namespace
}  // namespace keldravine::encryption
