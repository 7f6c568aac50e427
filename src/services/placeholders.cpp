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
  U8_NEXT(text.data(), next, static_cast<std::int64_t>(text.size()), c);
  return c;
}

}  // namespace

void replace_all_literal(std::string& text, std::string_view needle, std::string_view replacement) {
  if (needle.empty()) return;
  size_t found = text.find(needle);
  if (found == std::string::npos) return;
  // Built into a new text so that the inserted values are never searched again.
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (found != std::string::npos) {
    out.append(text, start, found - start);
    out.append(replacement);
    start = found + needle.size();
    found = text.find(needle, start);
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

void fill(std::string& text, std::string_view key, std::string_view value) {
  std::string needle;
  needle.reserve(key.size() + 4);
  needle.append("{{").append(key).append("}}");
  if (!value.ends_with('.')) {
    replace_all_literal(text, needle, value);
    return;
  }
  // A value that is a whole sentence brings its own full stop; the one a clause puts after the
  // placeholder would make the sentence end in "..". An ellipsis after it is kept.
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t found = text.find(needle); found != std::string::npos; found = text.find(needle, start)) {
    out.append(text, start, found - start);
    out.append(value);
    start = found + needle.size();
    if (text.compare(start, 1, ".") == 0 && text.compare(start, 2, "..") != 0) ++start;
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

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

std::string blank_unfilled(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto n = static_cast<std::int64_t>(text.size());
  std::int64_t i = 0;
  while (i < n) {
    if (text[i] == '{' && i + 1 < n && text[i + 1] == '{') {
      std::int64_t end = i + 2;
      bool any_word = false;
      while (end < n) {
        std::int64_t next = 0;
        const UChar32 c = code_point_at(text, end, next);
        if (c < 0 || !is_word_character(static_cast<char32_t>(c))) break;
        end = next;
        any_word = true;
      }
      if (any_word && end + 1 < n && text[end] == '}' && text[end + 1] == '}') {
        out.append(kBlank);
        i = end + 2;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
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
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

std::int32_t whole_share(double percentage) {
  if (std::isnan(percentage)) return 0;
  if (percentage >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (percentage <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(percentage);
}

std::int32_t add_wrapping(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::string money_from_cents(double cents) { return fmt::format("${:.2f}", cents / 100.0); }

}  // namespace keldravine::services::placeholders
