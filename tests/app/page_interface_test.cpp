/*
 * Checks the TypeScript text that page_interface_text generates from a dispatch table. Two small
 * record types and a handful of sample commands form a table of their own; generated() runs it
 * through the generator and the first test searches the result for exact fragments. The second
 * test passes overrides that contradict the table and expects an error text instead of output. The
 * last one calls the generator without arguments, so that its defaults are tested as well.
 */
#include "app/page_interface.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace keldravine::app {
namespace {

using namespace dispatch::kind;

// One plain and two optional members, so that the output shows both `string` and the `| null`
// forms. The tuple order in fields() is the member order expected in the generated interface.
struct Part {
  std::string id;
  std::optional<std::string> label;
  std::optional<std::int32_t> size;

  static constexpr std::string_view record_name = "Part";
  static constexpr auto fields() {
    return std::tuple{records::field("id", &Part::id), records::field("label", &Part::label),
                      records::field("size", &Part::size)};
  }
};

// Covers the nested shapes. A vector of optionals comes out as `(string | null)[]`, with
// parentheses, because `[]` binds tighter than `|` in TypeScript.
struct Box {
  std::optional<Part> main;
  std::vector<Part> parts;
  std::vector<std::optional<std::string>> notes;

  static constexpr std::string_view record_name = "Box";
  static constexpr auto fields() {
    return std::tuple{records::field("main", &Box::main), records::field("parts", &Box::parts),
                      records::field("notes", &Box::notes)};
  }
};

using records::append_json;

// The handlers return bare values because only their types matter to the generated text:
// Result<Box> becomes Promise<Box>, and Status becomes Promise<null>.
std::vector<dispatch::Arm> sample_arms() {
  std::vector<dispatch::Arm> arms;
  arms.push_back(dispatch::without_db("get_box", [](std::string) { return Result<Box>(Box{}); }, Text{"boxId"}));
  arms.push_back(dispatch::without_db(
      "find_parts", [](std::optional<std::string>, std::optional<std::uint32_t>) { return std::vector<Part>{}; },
      OptText{"label"}, OptU32{"limit"}));
  arms.push_back(dispatch::without_db(
      "set_secret", [](const Secret&, bool, std::optional<std::vector<std::string>>) { return Status{}; },
      SecretText{"passphrase"}, Flag{"enabled"}, OptTextList{"names"}));
  // The reply types of these two commands say nothing about the data inside, so the overrides in
  // the first test supply the type the page sees.
  arms.push_back(dispatch::without_db("box_text", [] { return std::string("{}"); }));
  arms.push_back(dispatch::without_db("raw_value", [] { return json::Value::object(); }));
  return arms;
}

// A failed generation is recorded as a test failure and yields an empty text, so the caller's
// searches fail too.
std::string generated(std::span<const ReplyOverride> overrides) {
  auto arms = sample_arms();
  auto text = page_interface_text(arms, overrides, {});
  EXPECT_TRUE(text.has_value()) << text.error();
  return text.value_or("");
}

TEST(PageInterface, CommandsAndRecordsFollowTheTableAndTheFieldTables) {
  // box_text names a parser, so its function turns async, parses the awaited string and needs the
  // import; raw_value only changes its type argument.
  const ReplyOverride overrides[] = {{"box_text", "Box", "parseJsonText"}, {"raw_value", "ClauseTemplate", ""}};
  const std::string text = generated(overrides);
  const char* expected[] = {
      // Records: every field in declared order, optional members nullable, nested records by name.
      "export interface Box {\n  main: Part | null;\n  parts: Part[];\n  notes: (string | null)[];\n}\n",
      "export interface Part {\n  id: string;\n  label: string | null;\n  size: number | null;\n}\n",
      // Arguments keep the dispatcher's keys; only what is sent is passed on.
      "export function getBox(args: { boxId: string }): Promise<Box> {\n"
      "  return invoke<Box>(\"get_box\", { boxId: args.boxId });\n}\n",
      // Optional kinds may be left out; a command whose arguments are all optional needs none.
      "export function findParts(args: { label?: string | null; limit?: number | null } = {}): Promise<Part[]> {\n",
      "export function setSecret(args: { passphrase: string; enabled: boolean; names?: string[] | null }): "
      "Promise<null> {\n",
      // JSON text inside a string is parsed by the declared parser; a plain value takes the declared type.
      "export async function boxText(): Promise<Box> {\n"
      "  return parseJsonText(await invoke<string>(\"box_text\"));\n}\n",
      "export function rawValue(): Promise<ClauseTemplate> {\n  return invoke<ClauseTemplate>(\"raw_value\");\n}\n",
      "import {\n  parseJsonText,\n",
  };
  // Each fragment is searched for on its own, so their order in the output stays untested.
  for (const char* part : expected) EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
}

TEST(PageInterface, RefusesDeclarationsThatNoLongerFitTheTable) {
  struct Case {
    ReplyOverride override;
    std::string error;
  };
  const Case cases[] = {
      {{"renamed_away", "Box", "parseJsonText"}, "the reply of renamed_away is declared, but no such command exists"},
      {{"get_box", "Box", "parseJsonText"}, "command get_box does not answer text, yet its reply is parsed as Box"},
  };
  for (const auto& c : cases) {
    auto arms = sample_arms();
    auto text = page_interface_text(arms, std::span(&c.override, 1), {});
    // Stops the test here on an unexpected success, since there would be no error to read below.
    ASSERT_FALSE(text.has_value()) << c.override.command;
    EXPECT_EQ(text.error(), c.error);
  }
}

TEST(PageInterface, EveryDeclaredReplyNamesACommandOfTheRealTable) {
  // An override for an absent command makes generation fail, as shown above, so a value here means
  // that the default overrides and the default table agree.
  auto text = page_interface_text();
  ASSERT_TRUE(text.has_value()) << text.error();
  EXPECT_NE(text->find("export function getEntities(args: { trustId: string }): Promise<EntityResponse>"),
            std::string::npos);
}

}  // namespace
}  // namespace keldravine::app
