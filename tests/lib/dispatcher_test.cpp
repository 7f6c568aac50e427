/*
 * Checks how dispatch matches command names and how a bad argument turns into an error text.
 * Neither test opens a database: ping runs on a default State, and the argument cases run a single
 * with_db arm directly.
 */
#include "lib/dispatcher.hpp"

#include <gtest/gtest.h>

namespace keldravine::dispatch {
namespace {

// An empty result from dispatch means no command has that name; it becomes a failed Reply so that
// tests read both outcomes alike.
Reply call(std::string_view name, const json::Value& args) {
  State state;
  auto reply = dispatch(state, Call{name, &args});
  if (!reply) return Reply{false, not_found_text(name)};
  return *reply;
}

TEST(Dispatcher, PingAnswersAndNamesMatchExactly) {
  // The payload is JSON text, so the quotes belong to it.
  EXPECT_EQ(call("ping", json::Value::object()).payload, "\"pong\"");
  EXPECT_TRUE(call("ping", json::Value::object()).ok);
  for (const char* name : {"Ping", " ping", "ping ", "PING", "pin", ""}) {
    auto reply = call(name, json::Value::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.payload, std::string("Command ") + name + " not found");
  }
}

TEST(Dispatcher, ArgumentKindsDecodeWithExactTexts) {
  struct Case {
    json::Value args;
    std::string expected;
  };
  auto u32_arm = with_db("set_inactivity_timeout", [](db::Database&, std::uint32_t) { return Status{}; },
                         kind::U32{"minutes"});
  // 4294967296 is 2^32, one above the largest u32. Integers out of range report "invalid value",
  // wrong types "invalid type", and a missing key differs from null.
  const Case cases[] = {
      {json::Value::object(),
       "invalid args `minutes` for command `set_inactivity_timeout`: command set_inactivity_timeout missing "
       "required key minutes"},
      {{{"minutes", nullptr}},
       "invalid args `minutes` for command `set_inactivity_timeout`: invalid type: null, expected u32"},
      {{{"minutes", -1}},
       "invalid args `minutes` for command `set_inactivity_timeout`: invalid value: integer `-1`, expected u32"},
      {{{"minutes", 4294967296ULL}},
       "invalid args `minutes` for command `set_inactivity_timeout`: invalid value: integer `4294967296`, "
       "expected u32"},
      {{{"minutes", 5.5}},
       "invalid args `minutes` for command `set_inactivity_timeout`: invalid type: floating point `5.5`, "
       "expected u32"},
      {{{"minutes", "5"}},
       "invalid args `minutes` for command `set_inactivity_timeout`: invalid type: string \"5\", expected u32"},
  };
  for (const auto& c : cases) {
    // Decoding fails before the handler is reached, so a null database is enough.
    auto reply = u32_arm.run(nullptr, Call{"set_inactivity_timeout", &c.args});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.payload, c.expected);
  }
}

}  // namespace
}  // namespace keldravine::dispatch
