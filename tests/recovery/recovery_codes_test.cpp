/*
 * Checks the making and hashing of recovery codes. generate_recovery_codes returns pairs of a code
 * and its hash, and hash_recovery_code has to reach the same hash from what a user types. The hash
 * is the hex form of SHA-256 over the twelve symbols without their hyphens.
 */
#include "recovery/recovery_codes.hpp"

#include <gtest/gtest.h>

#include <set>

#include "encryption/codec.hpp"
#include "encryption/crypto.hpp"

namespace keldravine::recovery {
namespace {

TEST(RecoveryCodes, BatchOfEightDistinctCodesWithTheirHashes) {
  const auto batch = generate_recovery_codes();
  ASSERT_EQ(batch.size(), 8u);
  std::set<std::string> seen;
  for (const auto& [code, hash] : batch) {
    ASSERT_EQ(code.size(), 14u) << code;
    EXPECT_EQ(code[4], '-');
    EXPECT_EQ(code[9], '-');
    for (std::size_t i = 0; i < code.size(); ++i) {
      if (i == 4 || i == 9) continue;
      EXPECT_NE(kAlphabet.find(code[i]), std::string_view::npos) << code;
    }
    std::string bare = code;
    std::erase(bare, '-');
    EXPECT_EQ(hash, encryption::hex_encode(encryption::sha256(bare)));
    EXPECT_EQ(hash_recovery_code(code), hash);
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 8u);
  // Every symbol of the alphabet turns up over a few batches; none outside it ever does.
  std::set<char> symbols;
  // 40 batches of 8 codes with 12 symbols each put 3840 symbols into the set.
  for (int i = 0; i < 40; ++i) {
    for (const auto& [code, hash] : generate_recovery_codes()) symbols.insert(code.begin(), code.end());
  }
  symbols.erase('-');
  EXPECT_EQ(symbols, std::set<char>(kAlphabet.begin(), kAlphabet.end()));
}

TEST(RecoveryCodes, TypedCodesAreNormalisedBeforeHashing) {
  const std::string stored = encryption::hex_encode(encryption::sha256("ABCD2345WXYZ"));
  // Hyphens are dropped wherever they stand, and blanks are trimmed at the ends, including an em
  // space and a no-break space. That literal is split after its hex escapes because the letters
  // ABCD would be read as further hex digits.
  for (const char* typed : {"ABCD-2345-WXYZ", "abcd-2345-wxyz", "ABCD2345WXYZ", "  abcd-2345-wxyz\t\n",
                            "\xe2\x80\x83" "ABCD-2345-WXYZ" "\xc2\xa0", "A-B-C-D-2345WXYZ", "abcd-2345-wxyz-"}) {
    EXPECT_EQ(hash_recovery_code(typed), stored) << typed;
  }
  for (const char* typed : {"ABCD 2345 WXYZ", "ABCD-2345-WXY", "ABCD_2345_WXYZ"}) {
    EXPECT_NE(hash_recovery_code(typed), stored) << typed;
  }
  // Full upper-case mapping, not letter by letter.
  EXPECT_EQ(hash_recovery_code("straße"), encryption::hex_encode(encryption::sha256("STRASSE")));
}

}  // namespace
}  // namespace keldravine::recovery
