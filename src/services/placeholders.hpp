#pragma once

// Text primitives of the terms generator: placeholder filling and blanking, and the number
// forms the placeholder values print. They work on UTF-8 and touch no database.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace keldravine::services::placeholders {

// What an unfilled placeholder becomes in the filled terms (21 underscores).
inline constexpr std::string_view kBlank = "_____________________";

// Fills the text's placeholders -- two opening braces, one or more word characters, two closing
// braces -- in one left-to-right pass: a key that `values` holds takes its value, any other
// becomes kBlank. The text a value brings is never searched again, so a name typed with braces
// in it prints as typed. When a value ends with a full stop, a single full stop right after its
// placeholder is dropped, so no sentence ends in "..". Braces around nothing, blanks or other
// characters are no placeholder and stay as written.
std::string fill_all(std::string_view text, const std::map<std::string, std::string>& values);

// Whether a code point is a word character in the Unicode sense: alphabetic, a mark, a decimal
// digit, connector punctuation or a join control.
bool is_word_character(char32_t code_point);

// The first run of Unicode decimal digits in the text, as written; empty when there is none.
std::string first_digit_run(std::string_view text);

// A clause configuration item's `order`: a JSON integer within the signed 64-bit range keeps its
// low 32 bits read as a signed integer; anything else sorts as 0.
std::int32_t clause_order(const json::Value& order);

// A beneficiary's percentage as a whole-number share: clamped to the signed 32-bit range and
// truncated toward zero, NaN as 0.
std::int32_t whole_share(double percentage);

// Adds two shares the way the primary total does: 32-bit two's-complement, wrapping.
std::int32_t add_wrapping(std::int32_t a, std::int32_t b);

// An amount in cents as dollars: "$" and the quotient by 100 with exactly two decimals; a
// negative amount puts its sign after the "$".
std::string money_from_cents(double cents);

}  // namespace keldravine::services::placeholders
