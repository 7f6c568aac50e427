/*
 * Builds a random identifier from 16 bytes, overwriting the version and variant bits before
 * writing them as hex text. A failed random source ends the process, so callers have no error to
 * handle.
 */
#include "base/uuid.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdlib>
#include <cstdio>

namespace keldravine {

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // Without a working random source no identifier can be trusted to be unique.
    std::fputs("the system random source failed\n", stderr);
    std::abort();
  }
  // The high half of byte 6 becomes 4 (0xAB turns into 0x4B), and the top two bits of byte 8
  // become 10 (0xFF turns into 0xBF).
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(hex[bytes[i] >> 4]);
    text.push_back(hex[bytes[i] & 0xF]);
  }
  return text;
}

}  // namespace keldravine
