/*
 * Fixes the exact text the JSON helpers write and the errors they give: numbers in two styles,
 * string escapes, compact and pretty dumps, short descriptions of a value, and parse failures with
 * line and column. The two number styles differ only in the sign of a positive exponent, so they
 * are checked side by side.
 */
#include "base/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace keldravine::json {
namespace {

TEST(JsonNumbers, LayoutFollowsTheShortestDigits) {
  struct Case {
    double value;
    const char* reply;
    const char* file;
  };
  // Plain notation reaches from 0.00001 to just below 1e16, and whole numbers keep ".0" so that
  // they still read as floating point. Beyond that an exponent is used: 1e16 is "1e+16" in a reply
  // and "1e16" in a file. Infinity and NaN have no JSON form and become null.
  const Case cases[] = {
      {250000, "250000.0", "250000.0"},
      {0, "0.0", "0.0"},
      {-1.5, "-1.5", "-1.5"},
      {0.1, "0.1", "0.1"},
      {10000000, "10000000.0", "10000000.0"},
      {1e15, "1000000000000000.0", "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998.0"},
      {1e16, "1e+16", "1e16"},
      {1.5e17, "1.5e+17", "1.5e17"},
      {0.00001, "0.00001", "0.00001"},
      {0.000012, "0.000012", "0.000012"},
      {1e-6, "1e-6", "1e-6"},
      {1.5e-7, "1.5e-7", "1.5e-7"},
      {33.34, "33.34", "33.34"},
      {std::numeric_limits<double>::infinity(), "null", "null"},
      {std::nan(""), "null", "null"},
  };
  for (const auto& c : cases) {
    std::string reply, file;
    append_double(reply, c.value, reply_style);
    append_double(file, c.value, file_style);
    EXPECT_EQ(reply, c.reply) << c.reply;
    EXPECT_EQ(file, c.file) << c.file;
  }
}

TEST(JsonStrings, EscapesOnlyWhatTheGrammarRequires) {
  EXPECT_EQ(quote("a\"b\\c/d"), R"("a\"b\\c/d")");
  EXPECT_EQ(quote("\b\t\n\f\r"), R"("\b\t\n\f\r")");
  EXPECT_EQ(quote(std::string("\x01\x1f", 2)), R"("\u0001\u001f")");
  EXPECT_EQ(quote("Jos\xC3\xA9"), "\"Jos\xC3\xA9\"");
  // The explicit length keeps the zero byte, which would otherwise end the literal and leave
  // nothing to escape.
  EXPECT_EQ(quote(std::string("\0", 1)), R"("\u0000")");
}

TEST(JsonValues, ObjectsWriteSortedKeysCompactAndPretty) {
  // The keys go in unsorted and come out sorted. The number 2.0 keeps its fraction, and the empty
  // object stays on one line even when pretty.
  Value value = {{"zeta", 1}, {"alpha", Value::array({true, nullptr, 2.0})}, {"mid", Value::object()}};
  EXPECT_EQ(dump(value), R"({"alpha":[true,null,2.0],"mid":{},"zeta":1})");
  EXPECT_EQ(dump_pretty(value), "{\n  \"alpha\": [\n    true,\n    null,\n    2.0\n  ],\n  \"mid\": {},\n  \"zeta\": 1\n}");
}

TEST(JsonDescribe, NamesWhatWasFound) {
  EXPECT_EQ(describe(nullptr), "null");
  EXPECT_EQ(describe(true), "boolean `true`");
  EXPECT_EQ(describe(-1), "integer `-1`");
  EXPECT_EQ(describe(4294967296ULL), "integer `4294967296`");
  EXPECT_EQ(describe(5.5), "floating point `5.5`");
  // Descriptions spell doubles out without an exponent, even where a dump would use one.
  EXPECT_EQ(describe(1e16), "floating point `10000000000000000.0`");
  EXPECT_EQ(describe(1.5e-7), "floating point `0.00000015`");
  EXPECT_EQ(describe("5"), "string \"5\"");
  EXPECT_EQ(describe(Value::array()), "sequence");
  EXPECT_EQ(describe(Value::object()), "map");
}

TEST(JsonParse, BadInputIsAnErrorValueNeverAnException) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"1e400", "number out of range at line 1 column 5"},
      // The same digits inside a string are text, not the number that overflowed.
      {"{\"a\":\"-1e999\",\n\"b\":[-1e999]}", "number out of range at line 2 column 11"},
      {"[1, 2", "syntax error while parsing array - unexpected end of input; expected ']' at line 1 column 5"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
  // A large exponent alone is no error; 1e300 still fits a double.
  EXPECT_EQ(parse("[1e300]").value(), Value::array({1e300}));
}

}  // namespace
}  // namespace keldravine::json
