/*
 * Steps through UTF-8 one code point at a time with ICU to find placeholders and digit runs, and
 * turns JSON numbers, percentages and cents into the integers and text that the terms print.
 * Placeholder matching and the digit search both read through code_point_at, so ill-formed bytes
 * end a name or a run in either. No state is kept between calls.
 */
#include "services/placeholders.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace keldravine::services::placeholders {

namespace {

// The code point starting at `at`, and where the next one starts. Ill-formed UTF-8 yields a
// negative code point, which no class below accepts.
UChar32 code_point_at(std::string_view text, std::int64_t at, std::int64_t& next) {
  UChar32 c = 0;
  next = at;
  // U8_NEXT moves past at least one byte even when the sequence is ill-formed, so loops that step
  // by `next` finish. It needs a start before the end of the text, which both callers test first.
  U8_NEXT(text.data(), next, static_cast<std::int64_t>(text.size()), c);
  return c;
}

}  // namespace

bool is_word_character(char32_t code_point) {
  const auto c = static_cast<UChar32>(code_point);
  if (c < 0 || c > 0x10FFFF) return false;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
      return true;
    default:
      return u_hasBinaryProperty(c, UCHAR_JOIN_CONTROL);
  }
}

namespace {

// The end of the placeholder that starts at `at`, or npos when none does.
size_t placeholder_end(std::string_view text, size_t at) {
  const auto n = static_cast<std::int64_t>(text.size());
  if (text.compare(at, 2, "{{") != 0) return std::string_view::npos;
  auto end = static_cast<std::int64_t>(at) + 2;
  bool any_word = false;
  while (end < n) {
    std::int64_t next = 0;
    const UChar32 c = code_point_at(text, end, next);
    if (c < 0 || !is_word_character(static_cast<char32_t>(c))) break;
    end = next;
    any_word = true;
  }
  // `end` may equal the text's size here; compare accepts that as an empty remainder, so a text
  // that stops after "{{NAME" is no match.
  if (!any_word || text.compare(static_cast<size_t>(end), 2, "}}") != 0) return std::string_view::npos;
  return static_cast<size_t>(end) + 2;
}

}  // namespace

std::string fill_all(std::string_view text, const std::map<std::string, std::string>& values) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text[at] == '{' ? placeholder_end(text, at) : std::string_view::npos;
    if (end == std::string_view::npos) {
      // Only one byte is copied, so a placeholder can still start at the next brace: "{{{NAME}}"
      // gives "{" and then the value.
      out.push_back(text[at++]);
      continue;
    }
    // For "{{NAME}}" at 0, `end` is 8 and the key is the 4 bytes from 2; the 4 subtracted are the
    // two pairs of braces.
    const auto found = values.find(std::string(text.substr(at + 2, end - at - 4)));
    at = end;
    if (found == values.end()) {
      out.append(kBlank);
      continue;
    }
    const std::string& value = found->second;
    out.append(value);
    // A value that is a whole sentence brings its own full stop; the one a clause puts after the
    // placeholder would make the sentence end in "..". An ellipsis after it is kept.
    if (value.ends_with('.') && text.compare(at, 1, ".") == 0 && text.compare(at, 2, "..") != 0) ++at;
  }
  return out;
}

std::string first_digit_run(std::string_view text) {
  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t i = 0;
  std::int64_t run_start = -1;
  while (i < n) {
    std::int64_t next = 0;
    const UChar32 c = code_point_at(text, i, next);
    const bool digit = c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
    if (digit && run_start < 0) run_start = i;
    if (!digit && run_start >= 0) break;
    i = next;
  }
  if (run_start < 0) return {};
  return std::string(text.substr(static_cast<size_t>(run_start), static_cast<size_t>(i - run_start)));
}

std::int32_t clause_order(const json::Value& order) {
  std::uint64_t bits = 0;
  if (order.is_number_unsigned()) {
    const auto value = order.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    bits = value;
  } else if (order.is_number_integer()) {
    bits = static_cast<std::uint64_t>(order.get<std::int64_t>());
  } else {
    return 0;
  }
  // 4294967297 becomes 1, and 2147483648 becomes -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

std::int32_t whole_share(double percentage) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it.
  if (std::isnan(percentage)) return 0;
  if (percentage >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (percentage <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(percentage);
}

std::int32_t add_wrapping(std::int32_t a, std::int32_t b) {
  // Signed overflow is undefined, so the sum is taken unsigned: 2147483647 plus 1 gives
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::string money_from_cents(double cents) { return fmt::format("${:.2f}", cents / 100.0); }

}  // namespace keldravine::services::placeholders
