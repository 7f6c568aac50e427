/*
 * Makes one-time codes and turns a typed code into the hash that stands for it. Generated codes
 * hold only upper-case letters, digits and hyphens, so hashing them with the hyphens dropped gives
 * the same result as hashing the normalised typed form. Both paths must keep agreeing, or a valid
 * code stops matching.
 */
#include "recovery/recovery_codes.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>

#include "base/secret.hpp"
#include "encryption/codec.hpp"
#include "encryption/crypto.hpp"

namespace keldravine::recovery {

namespace {

constexpr int kGroups = 3;
constexpr int kSymbolsPerGroup = 4;

std::string without_hyphens(std::string text) {
  std::erase(text, '-');
  return text;
}

std::string hash_without_hyphens(std::string text) { return encryption::hex_encode(encryption::sha256(without_hyphens(std::move(text)))); }

}  // namespace

std::vector<std::pair<std::string, std::string>> generate_recovery_codes() {
  std::vector<std::pair<std::string, std::string>> batch;
  batch.reserve(kCodesPerBatch);
  for (int code_index = 0; code_index < kCodesPerBatch; ++code_index) {
    std::string code;
    for (int group = 0; group < kGroups; ++group) {
      if (group > 0) code.push_back('-');
      for (int symbol = 0; symbol < kSymbolsPerGroup; ++symbol) {
        // Four fresh bytes per symbol; only the low five bits of the number pick it.
        const std::string drawn = encryption::random_bytes(sizeof(std::uint32_t));
        std::uint32_t number;
        std::memcpy(&number, drawn.data(), sizeof number);
        code.push_back(kAlphabet[number & 31]);  // 32 divides 2^32: every symbol equally likely
      }
    }
    // Hashed before the move below takes the code's contents away.
    std::string hash = hash_without_hyphens(code);
    batch.emplace_back(std::move(code), std::move(hash));
  }
  return batch;
}

std::string normalise_recovery_code(std::string_view code) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(code.data(), static_cast<int32_t>(code.size())));
  int32_t start = 0;
  // Offsets count UTF-16 units, while moveIndex32 steps by whole code points, so a surrogate pair
  // is not split. Text of white space alone ends with start equal to end and gives an empty
  // result.
  int32_t end = text.length();
  while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
  while (end > start) {
    const int32_t previous = text.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(text.char32At(previous))) break;
    end = previous;
  }
  icu::UnicodeString trimmed(text, start, end - start);
  trimmed.toUpper(icu::Locale::getRoot());  // full mapping: "ß" becomes "SS"
  std::string upper;
  trimmed.toUTF8String(upper);
  // For example, " abcd-efgh-jklm " ends as "ABCDEFGHJKLM".
  return without_hyphens(std::move(upper));
}

std::string hash_recovery_code(std::string_view code) {
  const Secret normalised(normalise_recovery_code(code));
  return encryption::hex_encode(encryption::sha256(normalised));
}

}  // namespace keldravine::recovery
