/*
 * Checks two sets of text rules against exact expected output. The schedule tests follow an asset
 * from its type to a lettered title, from a list of assets to ordered groups, and from one asset
 * to its printed lines. The terms test covers how text is cut into lines, which lines count as
 * blank or as headings, and how a line is cut into words. The tests share no state and need no set
 * order.
 */
#include "services/schedules.hpp"

#include <gtest/gtest.h>

#include "services/terms_lines.hpp"

namespace keldravine::services {
namespace {

using pdf_service::Asset;

// Type names match exactly, including case and underscore, so "Real_Estate" and "real estate" fall
// through to Schedule E just as an empty type does.
TEST(Schedules, TitlesByExactType) {
  const std::pair<const char*, const char*> cases[] = {
      {"real_estate", "SCHEDULE A - REAL PROPERTY"},
      {"bank_account", "SCHEDULE B - FINANCIAL ACCOUNTS"},
      {"investment", "SCHEDULE B - FINANCIAL ACCOUNTS"},
      {"insurance", "SCHEDULE B - FINANCIAL ACCOUNTS"},
      {"vehicle", "SCHEDULE C - PERSONAL PROPERTY"},
      {"personal_property", "SCHEDULE C - PERSONAL PROPERTY"},
      {"business_interest", "SCHEDULE D - BUSINESS INTERESTS"},
      {"Real_Estate", "SCHEDULE E - OTHER ASSETS"},
      {"real estate", "SCHEDULE E - OTHER ASSETS"},
      {"custom", "SCHEDULE E - OTHER ASSETS"},
      {"", "SCHEDULE E - OTHER ASSETS"},
  };
  for (auto [type, title] : cases) EXPECT_EQ(schedules::schedule_title(type), title) << type;
}

TEST(Schedules, GroupsInTitleOrderKeepingInputOrderWithin) {
  // The input starts with a Schedule E asset and scatters the bank accounts, so neither first-seen
  // order nor sorting by type or name would pass.
  std::vector<Asset> assets = {
      {"Boat", "custom", {}, {}, {}, {}},       {"Savings", "bank_account", {}, {}, {}, {}},
      {"Home", "real_estate", {}, {}, {}, {}},  {"Shares", "investment", {}, {}, {}, {}},
      {"Policy", "insurance", {}, {}, {}, {}},  {"Checking", "bank_account", {}, {}, {}, {}},
  };
  auto groups = schedules::group_assets(assets);
  // Schedules C and D have no assets here and get no group. The assertion also stops the test
  // before the indexing below could run past the end.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].title, "SCHEDULE A - REAL PROPERTY");
  EXPECT_EQ(groups[1].title, "SCHEDULE B - FINANCIAL ACCOUNTS");
  EXPECT_EQ(groups[2].title, "SCHEDULE E - OTHER ASSETS");
  std::vector<std::string> b_names;
  for (const auto* asset : groups[1].assets) b_names.push_back(asset->name);
  EXPECT_EQ(b_names, (std::vector<std::string>{"Savings", "Shares", "Policy", "Checking"}));
  EXPECT_TRUE(schedules::group_assets({}).empty());
}

TEST(Schedules, LineTexts) {
  // Values are cents, so 25000000 prints as $250000.00. Zero is a real value and prints, while an
  // absent value gives no text; a minus sign follows the dollar sign.
  const std::pair<std::optional<double>, const char*> values[] = {
      {25000000.0, " - $250000.00"}, {0.0, " - $0.00"},   {std::nullopt, ""},
      {-150.0, " - $-1.50"},         {123456789012.0, " - $1234567890.12"}, {5.0, " - $0.05"},
  };
  for (auto [cents, text] : values) EXPECT_EQ(schedules::value_text(cents), text);

  struct Case {
    Asset asset;
    std::string main;
    std::optional<std::string> institution, account;
  };
  // The main line is the name, a space and the value text, which brings its own leading space:
  // hence two spaces before the dash, and a trailing space after "Cash". An empty institution or
  // account counts as absent.
  const Case cases[] = {
      {{"Family Home", "real_estate", "desc", 25000000.0, "", std::nullopt}, "Family Home  - $250000.00", {}, {}},
      {{"Cash", "bank_account", {}, std::nullopt, "1234", "First Bank"},
       "Cash ",
       "    Institution: First Bank",
       "    Account: 1234"},
      {{"Car", "vehicle", {}, 0.0, std::nullopt, ""}, "Car  - $0.00", {}, {}},
  };
  for (const auto& c : cases) {
    auto lines = schedules::asset_lines(c.asset);
    EXPECT_EQ(lines.main, c.main);
    EXPECT_EQ(lines.institution, c.institution) << c.main;
    EXPECT_EQ(lines.account, c.account) << c.main;
  }
  EXPECT_EQ(schedules::exhibit_line({"Warranty Deed", "uploaded"}), "Warranty Deed (uploaded)");

  std::vector<Asset> one = {{"x", "custom", {}, {}, {}, {}}};
  EXPECT_TRUE(schedules::writes_schedules(true, one));
  EXPECT_FALSE(schedules::writes_schedules(false, one));
  // Being switched on is not enough: with nothing to list, neither the schedules nor the exhibit
  // are written.
  EXPECT_FALSE(schedules::writes_schedules(true, {}));
  EXPECT_FALSE(schedules::writes_exhibit(true, {}));
}

TEST(TermsLines, SplitsBlanksAndHeadings) {
  using terms_lines::split_lines;
  // A newline ends a line rather than separating two, so a final one adds no empty line. A
  // carriage return is dropped before a newline but stays in the text when it stands alone.
  EXPECT_EQ(split_lines("a\nb\n"), (std::vector<std::string_view>{"a", "b"}));
  EXPECT_EQ(split_lines("a\r\n\r\nb"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\n\n"), (std::vector<std::string_view>{"a", ""}));
  EXPECT_EQ(split_lines("a\rb\r"), (std::vector<std::string_view>{"a\rb\r"}));
  EXPECT_TRUE(split_lines("").empty());

  // Unicode spaces count as blank, but the zero-width space does not.
  for (const char* blank : {"", "   ", "\t", "\u00A0\u3000\u2003", "\r"}) EXPECT_TRUE(terms_lines::is_blank(blank));
  for (const char* text : {" x", "\u200B"}) EXPECT_FALSE(terms_lines::is_blank(text));

  const std::string capitals_50(50, 'A');
  // A line without letters equals its own upper-case form and so passes as a heading. Capitals
  // alone pass at 49 characters and fail at 50; a closing colon lets the same 50 through, though
  // not a line of 81.
  const std::pair<std::string, bool> headings[] = {
      {"ARTICLE I - TRUST NAME", true},
      {"1.", true},
      {"---", true},
      {"  INDENTED HEADING", true},
      {"ÉTAT DE LA FIDUCIE", true},
      {"Amendment 1: changes", false},
      {"STRAßE", false},  // its upper-case form is STRASSE
      {std::string(49, 'A'), true},
      {capitals_50, false},
      {capitals_50 + ":", true},
      {std::string(80, 'a') + ":", false},
  };
  for (const auto& [line, heading] : headings) EXPECT_EQ(terms_lines::is_heading_line(line), heading) << line;

  EXPECT_EQ(terms_lines::words("  two\u00A0 words\tand\u3000more "),
            (std::vector<std::string_view>{"two", "words", "and", "more"}));
}

}  // namespace
}  // namespace keldravine::services
