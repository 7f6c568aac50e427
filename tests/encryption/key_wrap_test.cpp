// The sealed keys of the recovery codes against values computed with another implementation
// (Python's hashlib and cryptography): a fixed code, salt and nonce give a fixed wrapped key.

#include <gtest/gtest.h>

#include <limits>

#include "encryption/codec.hpp"
#include "encryption/key_wrap.hpp"
#include "recovery/recovery_codes.hpp"

namespace keldravine::encryption {
namespace {

std::string bytes_from(unsigned char first, std::size_t count) {
  std::string out;
  // The values count upwards, so bytes_from(0xa0, 12) is a0 to ab. A misplaced or dropped byte
  // changes the outcome, which a run of equal bytes would hide.
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(first + i));
  return out;
}

const std::string kSalt = bytes_from(0x00, 32);
// The halves differ so that swapping them or repeating one would show in the comparison.
const std::string kRecoveryKey = std::string(16, '\x11') + std::string(16, '\x22');
const std::string kDbKeyHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST(KeyWrap, KnownAnswers) {
  // The code as the user may type it: the key comes from its one normalised form.
  for (const char* typed : {"ABCD-EFGH-JKLM", " abcd-efgh-jklm ", "abcdefghjklm"}) {
    SCOPED_TRACE(typed);
    // The count is written out and not taken from kRecoveryCodeIterations, so the fixed answers
    // below stay valid if that constant changes.
    const Secret code_key = derive_code_key(recovery::normalise_recovery_code(typed), kSalt, 100000);
    EXPECT_EQ(hex_encode(code_key), "a85d8f68bceb605e3c802646b9d894c36ac23b394aa631ea33285e7b1758cf4e");
    // Passing the nonce makes the result repeatable. It leads the stored form: a0 a1 a2 encodes to
    // "oKGi", the first four characters. In all 12 + 32 + 16 = 60 bytes give 80 characters.
    EXPECT_EQ(wrap_key(code_key, kRecoveryKey, bytes_from(0xa0, 12)),
              "oKGio6Slpqeoqaqrejhu5T0OtlI5aDpHsk6ovVaLchXF/0WJArTGd+DUxOhdDxb4nYnx3kLoXXE9V6gS");
  }
  // Wrapping works on the 32 raw bytes, so the hex form of the database key is converted first.
  const auto db_key = database_key_bytes(kDbKeyHex).value();
  EXPECT_EQ(wrap_key(kRecoveryKey, db_key, bytes_from(0xb0, 12)),
            "sLGys7S1tre4ubq7meCj2JsC2wQMsIgwNL3dGDWVwl44DhmXsL6NJoA+Xk+sCatCZAM5tY33G61e/22S");
  EXPECT_EQ(wrap_key(db_key, kRecoveryKey, bytes_from(0xc0, 12)),
            "wMHCw8TFxsfIycrLWYvKz3M3iWo6x0jpNtumADf9yKayOla+wXyrwTlneL+GUEDXx18GpOTm2VFZDH7S");
  // The way back gives lower-case digits, which is why the constant is written in lower case.
  EXPECT_EQ(database_key_hex(db_key), kDbKeyHex);
}

TEST(KeyWrap, UnwrapOpensOnlyWithItsKeyAndUntouched) {
  const Secret code_key = derive_code_key("ABCDEFGHJKLM", kSalt, 100000);
  const std::string known = "oKGio6Slpqeoqaqrejhu5T0OtlI5aDpHsk6ovVaLchXF/0WJArTGd+DUxOhdDxb4nYnx3kLoXXE9V6gS";
  EXPECT_EQ(unwrap_key(code_key, known), kRecoveryKey);

  // The code differs in its last letter only, and the salt on the next line is shifted by one.
  // Either change gives an unrelated key, so the tag check fails.
  const Secret other_code = derive_code_key("ABCDEFGHJKLN", kSalt, 100000);
  const Secret other_salt = derive_code_key("ABCDEFGHJKLM", bytes_from(0x01, 32), 100000);
  EXPECT_EQ(unwrap_key(other_code, known), std::nullopt);
  EXPECT_EQ(unwrap_key(other_salt, known), std::nullopt);

  auto bytes = base64_decode(known).value();
  // The nonce is bytes 0 to 11, the ciphertext 12 to 43 and the tag 44 to 59. One flipped bit in
  // any of the three must make the whole value unusable.
  for (std::size_t at : {std::size_t{0}, std::size_t{20}, bytes.size() - 1}) {  // nonce, ciphertext, tag
    auto damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 1);
    EXPECT_EQ(unwrap_key(code_key, base64_encode(damaged)), std::nullopt) << at;
  }
  EXPECT_EQ(unwrap_key(code_key, base64_encode(bytes.substr(0, bytes.size() - 1))), std::nullopt);
  EXPECT_EQ(unwrap_key(code_key, "not base64!"), std::nullopt);
  // A 31-byte key is refused, not padded to 32.
  EXPECT_EQ(unwrap_key(code_key.view().substr(1), known), std::nullopt);

  // Only 32-byte keys are sealed; a fresh nonce each time, and both open.
  EXPECT_EQ(wrap_key(code_key, "short"), std::nullopt);
  // This is valid hex but only two bytes long, so the size decides and not the digits.
  EXPECT_EQ(database_key_bytes("abcd"), std::nullopt);
  // Without a nonce argument wrap_key draws its own, so the two results differ although key and
  // content are the same.
  const auto first = wrap_key(code_key, kRecoveryKey).value();
  const auto second = wrap_key(code_key, kRecoveryKey).value();
  EXPECT_NE(first, second);
  EXPECT_EQ(unwrap_key(code_key, first), kRecoveryKey);
  EXPECT_EQ(unwrap_key(code_key, second), kRecoveryKey);
  EXPECT_EQ(generate_recovery_key().size(), 32u);
  EXPECT_NE(generate_recovery_key(), generate_recovery_key());
}

// The two keys sealed under each other open back to each other, and only with the right key.
TEST(KeyWrap, RecoveryWrapsOpenBothWays) {
  // The recovery key is passed as raw bytes and the database key as hex. The open functions keep
  // to this: open_db_key returns hex, and open_recovery_key takes hex and returns bytes.
  const auto wraps = seal_recovery_wraps(kRecoveryKey, kDbKeyHex);
  ASSERT_TRUE(wraps);
  EXPECT_EQ(open_db_key(kRecoveryKey, wraps->db_key_under_recovery_key), kDbKeyHex);
  EXPECT_EQ(open_recovery_key(kDbKeyHex, wraps->recovery_key_under_db_key), kRecoveryKey);
  EXPECT_FALSE(open_db_key(std::string(32, '\x33'), wraps->db_key_under_recovery_key));
  // Sixty-four letters "a" are a well-formed key, so this fails at the tag. "not hex" on the next
  // line is no key at all.
  EXPECT_FALSE(open_recovery_key(std::string(64, 'a'), wraps->recovery_key_under_db_key));
  EXPECT_FALSE(open_recovery_key("not hex", wraps->recovery_key_under_db_key));
  EXPECT_FALSE(seal_recovery_wraps(kRecoveryKey, "abc"));
  EXPECT_FALSE(seal_recovery_wraps("short", kDbKeyHex));
}

TEST(KeyWrap, ACodeOpensItsRowOnlyWithTheIterationsWeWrite) {
  const std::string code = recovery::normalise_recovery_code("ABCD-EFGH-JKLM");
  const Secret code_key = derive_code_key(code, kSalt, kRecoveryCodeIterations);
  const auto wrapped = wrap_key(code_key, kRecoveryKey);
  ASSERT_TRUE(wrapped);
  // The row form of the salt is Base64, while derive_code_key above takes the raw bytes. Mixing
  // the two would give a different key.
  const std::string salt = base64_encode(kSalt);
  EXPECT_EQ(open_recovery_key_with_code(code, salt, kRecoveryCodeIterations, *wrapped), kRecoveryKey);
  // This code is well formed and differs in one letter, so it fails only after the full
  // derivation.
  EXPECT_FALSE(open_recovery_key_with_code(recovery::normalise_recovery_code("ABCD-EFGH-JKLN"), salt,
                                           kRecoveryCodeIterations, *wrapped));
  EXPECT_FALSE(open_recovery_key_with_code(code, "not base64!", kRecoveryCodeIterations, *wrapped));
  // Refused before any derivation runs.
  for (std::int64_t iterations : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{kRecoveryCodeIterations} - 1,
                                  kMaxCodeIterations + 1, std::numeric_limits<std::int64_t>::max()}) {
    EXPECT_FALSE(open_recovery_key_with_code(code, salt, iterations, *wrapped)) << iterations;
  }
}

}  // namespace
}  // namespace keldravine::encryption
