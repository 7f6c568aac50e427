/*
 * Checks how placeholders in clause text are filled or blanked, and the number and text helpers
 * beside that. Filling goes through fill_all, first with no values, so that the placeholder shape
 * alone decides what is blanked, then with a map of values. The remaining tests cover clause order
 * read from JSON, shares and their totals, money text and the first run of digits. Their tables
 * concentrate on boundaries such as 32-bit and 64-bit limits, NaN and malformed text.
 */
#include "services/placeholders.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace keldravine::services::placeholders {
namespace {

const std::string kU(kBlank);

TEST(TermsPlaceholders, BlankingFollowsThePlaceholderShape) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // With an empty map, well-formed keys are unknown and become the blank, while anything else
  // stays as typed. Surplus braces are left outside the match: "{{{KEY}}}" keeps one brace on
  // either side.
  const Case cases[] = {
      {"{{KEY}}", kU},
      {"a {{KEY}} b {{OTHER_2}}.", "a " + kU + " b " + kU + "."},
      {"{{}}", "{{}}"},
      {"{{A B}}", "{{A B}}"},
      {"{{ KEY }}", "{{ KEY }}"},
      {"{{KEY-1}}", "{{KEY-1}}"},
      {"{{{KEY}}}", "{" + kU + "}"},
      {"{{KEY}", "{{KEY}"},
      {"{KEY}}", "{KEY}}"},
      {"{{KEY}}}}", kU + "}}"},
      {"{{{{KEY}}", "{{" + kU},
      // Unicode word characters: letters, digits of other scripts, combining marks, connector
      // punctuation and the join controls.
      {"{{NOMBRE_AÑO}}", kU},
      {"{{ИМЯ}}", kU},
      {"{{名前}}", kU},
      {"{{A\u0301}}", kU},
      {"{{\u0663\u0664}}", kU},
      {"{{A\u203FB}}", kU},
      {"{{A\u200DB}}", kU},
      {"{{A\u00B2}}", "{{A\u00B2}}"},  // superscript two is a number but not a decimal digit
      {"{{A\u2014B}}", "{{A\u2014B}}"},
      {"{{A\xFF}}", "{{A\xFF}}"},  // ill-formed UTF-8 is never a word character
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_all(c.text, {}), c.expected) << c.text;
}

// One pass over the clause: a value goes in as typed, whatever braces or signs it holds, and
// is never searched for placeholders again.
TEST(TermsPlaceholders, FillPutsEveryValueInLiterallyInOnePass) {
  // Several values would expose a second pass. GRANTOR_NAME sorts before TRUST_NAME, so replacing
  // key by key in map order would also fill the name inside it, and SELF would never settle. SIGNS
  // holds sequences that a regex replacement string would expand.
  const std::map<std::string, std::string> values = {
      {"A", "x"},
      {"TRUST_NAME", "Oak Trust"},
      {"GRANTOR_NAME", "Gina {{TRUST_NAME}} Grant"},
      {"SELF", "{{SELF}}"},
      {"UNKNOWN_INSIDE", "see {{NO_SUCH_KEY}}"},
      {"SIGNS", "$1 \\0 $& {{}}"},
      {"EMPTY", ""},
      {"SENTENCE", "It ends."},
      {"STOP", "x."},
  };
  struct Case {
    std::string text, expected;
  };
  // A full stop is dropped after a value that already ends in one: "{{STOP}}.{{STOP}}." gives
  // "x.x.", while "{{A}}." keeps the clause's own stop.
  const Case cases[] = {
      {"{{A}} and {{A}}", "x and x"},
      {"{{EMPTY}}{{EMPTY}}|", "|"},
      {"{{a}} {{A}}", kU + " x"},  // exact and case-sensitive
      {"{{AB}}", kU},
      {"{{GRANTOR_NAME}} of {{TRUST_NAME}}", "Gina {{TRUST_NAME}} Grant of Oak Trust"},
      {"{{TRUST_NAME}}: {{GRANTOR_NAME}}", "Oak Trust: Gina {{TRUST_NAME}} Grant"},  // either order
      {"{{SELF}}", "{{SELF}}"},
      {"{{UNKNOWN_INSIDE}}", "see {{NO_SUCH_KEY}}"},  // not blanked either
      {"{{SIGNS}}", "$1 \\0 $& {{}}"},
      {"{{{A}}}", "{x}"},
      {"{{{NO_SUCH_KEY}}}", "{" + kU + "}"},
      // A value that ends its own sentence takes the place of the clause's full stop.
      {"Except: {{SENTENCE}}. Next", "Except: It ends. Next"},
      {"{{STOP}}.{{STOP}}.", "x.x."},
      {"{{STOP}}... more", "x.... more"},  // an ellipsis stays
      {"{{A}}.", "x."},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fill_all(c.text, values), c.expected) << c.text;
}

TEST(TermsPlaceholders, OrderKeepsTheLow32BitsOfSigned64BitIntegersOnly) {
  struct Case {
    const char* json;
    std::int32_t expected;
  };
  // 4294967297 is 2^32 + 1, so its low 32 bits give 1; 2147483648 sets just the sign bit and turns
  // negative. Numbers written with a fraction or exponent give 0 even when their value is whole,
  // as do other JSON types.
  const Case cases[] = {
      {"3", 3},
      {"-7", -7},
      {"0", 0},
      {"4294967297", 1},
      {"2147483648", -2147483648},
      {"-2147483649", 2147483647},
      {"9223372036854775807", -1},
      {"-9223372036854775808", 0},
      {"9223372036854775808", 0},  // above the signed 64-bit range
      {"2.0", 0},
      {"2.5", 0},
      {"1e2", 0},
      {"\"3\"", 0},
      {"null", 0},
      {"true", 0},
      {"[1]", 0},
  };
  for (const auto& c : cases) {
    auto value = json::parse(c.json);
    // Must be an assertion, because the next line dereferences the parsed value.
    ASSERT_TRUE(value) << c.json;
    EXPECT_EQ(clause_order(*value), c.expected) << c.json;
  }
}

TEST(TermsPlaceholders, SharesClampAndTruncateAndTotalsWrap) {
  struct Case {
    double percentage;
    std::int32_t expected;
  };
  // Truncation goes toward zero, so -33.9 gives -33 where rounding down would give -34. NaN and
  // out-of-range values need handling before the conversion, since casting them to a 32-bit
  // integer is undefined in C++.
  const Case cases[] = {
      {33.9, 33},
      {-0.5, 0},
      {-33.9, -33},
      {0.0, 0},
      {std::nan(""), 0},
      {1e300, 2147483647},
      {-1e300, -2147483648},
      {std::numeric_limits<double>::infinity(), 2147483647},
      {-std::numeric_limits<double>::infinity(), -2147483648},
      {2147483647.9, 2147483647},
      {-2147483648.9, -2147483648},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_share(c.percentage), c.expected) << c.percentage;
  // Plain signed addition would overflow here, which is undefined; the total has to wrap to the
  // lowest value instead.
  EXPECT_EQ(add_wrapping(2147483647, 1), -2147483648);
  EXPECT_EQ(add_wrapping(33, 33), 66);
}

TEST(TermsPlaceholders, MoneyPrintsDollarsWithTwoDecimals) {
  struct Case {
    double cents;
    const char* expected;
  };
  // The amount is in cents and prints without thousands separators; a negative one has its sign
  // after the dollar sign.
  const Case cases[] = {
      {152550, "$1525.50"}, {0, "$0.00"}, {-1250, "$-12.50"}, {1, "$0.01"}, {123456789012, "$1234567890.12"},
  };
  for (const auto& c : cases) EXPECT_EQ(money_from_cents(c.cents), c.expected);
}

TEST(TermsPlaceholders, FirstDigitRunTakesUnicodeDecimalDigits) {
  struct Case {
    std::string text, expected;
  };
  // The run comes back as text, so "030" keeps its leading zero and digits of other scripts are
  // not converted. Superscript two is no decimal digit and is passed over; text without digits
  // gives an empty string.
  const Case cases[] = {
      {"shares vest at age 30 or 35", "30"},
      {"age 030.", "030"},
      {"no digits", ""},
      {"", ""},
      {"\u0663\u0660 years", "\u0663\u0660"},
      {"\u00B2 then 4", "4"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_digit_run(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace keldravine::services::placeholders
