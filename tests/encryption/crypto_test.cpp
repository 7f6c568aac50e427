// Known-answer tests of the primitives and the strict codecs they are stored with.

#include "encryption/crypto.hpp"

#include <gtest/gtest.h>

#include "encryption/codec.hpp"

namespace keldravine::encryption {
namespace {

// value() throws on a literal that is not hex, so a mistyped vector ends the test instead of
// feeding wrong bytes to the cipher.
std::string unhex(std::string_view text) { return hex_decode(text).value(); }

TEST(Pbkdf2HmacSha256, Rfc7914Section11Vectors) {
  // Sixty-four bytes are two SHA-256 outputs of 32 bytes, so the second half matches only if the
  // block counter moves on from 1 to 2.
  EXPECT_EQ(hex_encode(pbkdf2_hmac_sha256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  // A high count runs the chained part of the derivation, which a single iteration never enters.
  EXPECT_EQ(hex_encode(pbkdf2_hmac_sha256("Password", "NaCl", 80000, 64)),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(Aes256Gcm, NistGcmVectors) {
  struct Case {
    const char* name;
    std::string_view key, nonce, plaintext, ciphertext, tag;
  };
  // The plaintexts are 0, 16 and 64 bytes long: no block, one block and four, so both the empty
  // case and the moving counter are covered.
  const Case cases[] = {
      {"test case 13", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {"test case 14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
       "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
      {"test case 15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
       "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
       "ba637b391aafd255",
       "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0a"
       "bcc9f662898015ad",
       "b094dac5d93471bdec1a502270e3cc6c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto sealed = aes256gcm_seal(unhex(c.key), unhex(c.nonce), unhex(c.plaintext));
    ASSERT_TRUE(sealed);
    // The sealed text is the ciphertext followed by the 16-byte tag. The nonce is not in it, so
    // whoever stores the result must keep the nonce as well.
    EXPECT_EQ(hex_encode(*sealed), std::string(c.ciphertext) + std::string(c.tag));
    EXPECT_EQ(aes256gcm_open(unhex(c.key), unhex(c.nonce), *sealed), unhex(c.plaintext));
    std::string altered = *sealed;
    // The last byte belongs to the tag, so this change works for the empty plaintext too, where
    // there is no ciphertext to alter.
    altered.back() ^= 1;
    EXPECT_FALSE(aes256gcm_open(unhex(c.key), unhex(c.nonce), altered));
  }
  // Wrong sizes are refused rather than padded or cut.
  EXPECT_FALSE(aes256gcm_seal(std::string(31, '\0'), std::string(12, '\0'), "x"));
  EXPECT_FALSE(aes256gcm_seal(std::string(32, '\0'), std::string(16, '\0'), "x"));
  // Fifteen bytes cannot hold even the tag, so there is nothing to open.
  EXPECT_FALSE(aes256gcm_open(std::string(32, '\0'), std::string(12, '\0'), std::string(15, '\0')));
}

TEST(Sha256, KnownDigestsAndConstantTimeCompare) {
  EXPECT_EQ(hex_encode(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_encode(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  // A prefix is not equal: the lengths have to match as well as the bytes.
  EXPECT_FALSE(constant_time_equal("abc", "abcd"));
  EXPECT_NE(random_bytes(32), random_bytes(32));
}

TEST(Base64, StrictStandardAlphabet) {
  struct Case {
    std::string_view bytes, text;
  };
  // The lengths cover no padding, one sign and two. The bytes fb ff split into the six-bit values
  // 62, 63 and 60, which gives "+/8=" and so reaches both symbols of the alphabet.
  const Case round_trips[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                              {"\xfb\xff", "+/8="}};
  for (const auto& c : round_trips) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), std::string(c.bytes));
  }
  // "Zh==" and "Zm9=" have correct lengths but leave non-zero bits behind the last byte. Accepting
  // them would give "f" and "fo" a second spelling.
  for (std::string_view invalid : {"Zg", "Zg=", "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm-v", "Zm_v", "Z===", "=Zg=",
                                   "Zg==Zg==", "Zm9vY===", "\xc3\xa9\xc3\xa9"}) {
    EXPECT_FALSE(base64_decode(invalid)) << invalid;
  }
}

TEST(Hex, EvenLengthEitherCase) {
  // The length is given because a plain literal would end at its leading zero byte.
  EXPECT_EQ(hex_encode(std::string_view("\x00\x9f\xff", 3)), "009fff");
  EXPECT_EQ(hex_decode("009FfF"), std::string("\x00\x9f\xff", 3));
  EXPECT_EQ(hex_decode(""), "");
  // A sign or a leading space is refused too, though common number parsers would let both through.
  for (std::string_view invalid : {"0", "abc", "0g", "+1", " 0"}) EXPECT_FALSE(hex_decode(invalid)) << invalid;
}

}  // namespace
}  // namespace keldravine::encryption
