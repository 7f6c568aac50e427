/*
 * Checks bytes for well-formed UTF-8, naming the first fault and its byte index, and trims Unicode
 * white space from both ends of a text. The check decodes by hand because its wording depends on
 * how many bytes were good before the fault, while the trimming leaves decoding to ICU's macros.
 */
#include "base/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace keldravine::utf8 {

std::optional<std::string> first_problem(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t width = 0;
    unsigned min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      width = 2;
      min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      width = 3;
      min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      width = 4;
      min = 0x10000;
    } else {
      return "invalid utf-8 sequence of 1 bytes from index " + std::to_string(i);
    }
    // Keeps the payload bits of the lead byte: width 2 masks with 0x1F, width 3 with 0x0F, width 4
    // with 0x07.
    unsigned code = c & (0xFF >> (width + 1));
    size_t good = 1;
    // On leaving the loop, good is the number of bytes accepted so far. E2 82 41 stops at 41 with
    // good at 2 and reports 2 bytes; E2 82 at the end of the text is reported as incomplete
    // instead.
    for (; good < width; ++good) {
      if (i + good >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      const auto next = static_cast<unsigned char>(bytes[i + good]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
      // Overlong forms, surrogates and values above U+10FFFF stop at the second byte.
      if (good == 1) {
        if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next > 0x9F) || (c == 0xF0 && next < 0x90) ||
            (c == 0xF4 && next > 0x8F))
          break;
      }
    }
    if (good < width || code < min) {
      return "invalid utf-8 sequence of " + std::to_string(good) + " bytes from index " + std::to_string(i);
    }
    i += width;
  }
  return std::nullopt;
}

// The result is a view into the caller's buffer, so it must not outlive it. ICU yields a negative
// code point for malformed bytes, which ends the trimming on that side and leaves them in the
// text.
std::string_view trim_white_space(std::string_view text) {
  auto code_point_at = [&](int32_t& offset) {
    UChar32 c = 0;
    U8_NEXT(text.data(), offset, static_cast<int32_t>(text.size()), c);
    return c;
  };
  int32_t begin = 0;
  while (begin < static_cast<int32_t>(text.size())) {
    int32_t next = begin;
    UChar32 c = code_point_at(next);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  int32_t end = static_cast<int32_t>(text.size());
  while (end > begin) {
    int32_t previous = end;
    UChar32 c = 0;
    U8_PREV(text.data(), 0, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

}  // namespace keldravine::utf8
