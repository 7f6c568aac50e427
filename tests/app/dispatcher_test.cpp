/*
 * Checks how a command call becomes a reply: finding the arm by name, looking up the database,
 * decoding arguments, running the handler and encoding its result or error. Most tests build a
 * throwaway arm with without_db or with_db and pass it straight to run_arm through run; those
 * about registered names go through dispatch, mostly by way of call. Expected error texts are
 * compared whole, so a changed word in the dispatcher fails here. Logging is process-wide state,
 * and the test that changes it switches it off again at its end.
 */
#include "app/dispatcher.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/logging.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::dispatch {
namespace {

// Names the registered table does not hold: the probes are run through run_arm directly.
constexpr std::string_view kProbe = "probe_command";

// Goes through the real command table with an empty State, so commands that need a database fail.
// When dispatch finds no such command it returns nothing, which becomes a failed reply carrying
// the not-found text, so tests can compare both cases as replies.
Reply call(std::string_view name, const json::Value& args) {
  State state;
  auto reply = dispatch(state, Call{name, &args});
  if (!reply) return Reply{false, not_found_text(name)};
  return *reply;
}

// Skips the name look-up, which lets an arm outside the table run. The State is empty, which is
// enough for arms made by without_db.
Reply run(const Arm& arm, std::string_view args_text) {
  State state;
  const json::Value args = json::Value::parse(args_text);
  return run_arm(state, arm, Call{arm.name, &args});
}

// Builds the frame shared by decoding errors: bad("k", "x") gives "invalid args `k` for command
// `probe_command`: x".
std::string bad(std::string_view key, std::string_view inner) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(kProbe) + "`: " + std::string(inner);
}

// The key appears twice, once in the frame and once in the inner text: missing("k") ends in
// "command probe_command missing required key k".
std::string missing(std::string_view key) {
  return bad(key, "command " + std::string(kProbe) + " missing required key " + std::string(key));
}

// One probe per argument kind; each answers with what it decoded, so success shows the value
// and the reply encoding of that kind together.
Arm probe_for(std::string_view kind) {
  if (kind == "text") return without_db(kProbe, [](std::string v) { return v; }, kind::Text{"k"});
  if (kind == "opt_text") return without_db(kProbe, [](std::optional<std::string> v) { return v; }, kind::OptText{"k"});
  if (kind == "flag") return without_db(kProbe, [](bool v) { return v; }, kind::Flag{"k"});
  if (kind == "opt_flag") return without_db(kProbe, [](std::optional<bool> v) { return v; }, kind::OptFlag{"k"});
  if (kind == "u32") return without_db(kProbe, [](std::uint32_t v) { return v; }, kind::U32{"k"});
  if (kind == "opt_u32") return without_db(kProbe, [](std::optional<std::uint32_t> v) { return v; }, kind::OptU32{"k"});
  if (kind == "any") return without_db(kProbe, [](json::Value v) { return v; }, kind::Any{"k"});
  if (kind == "list") return without_db(kProbe, [](std::vector<std::string> v) { return v; }, kind::TextList{"k"});
  // The fallback serves "opt_list", but also any misspelt kind, so a new kind needs its own line
  // above.
  return without_db(kProbe, [](std::optional<std::vector<std::string>> v) { return v; }, kind::OptTextList{"k"});
}

// Each row gives a kind, the call's JSON and the exact reply. Optional kinds take a missing key
// and null alike as null; Any accepts null but still needs its key. For u32 the last good value is
// 4294967295 and 4294967296 is out of range, while 5.0 and 1e3 are refused as floating point
// although they are whole numbers.
TEST(Dispatcher, EveryArgumentKindDecodesOrFailsWithItsText) {
  struct Case {
    std::string_view kind;
    std::string_view args;
    bool ok;
    // An owned string, because bad and missing return temporaries that a view would outlive; the
    // other texts are literals.
    std::string payload;
  };
  // Some expected numbers differ from the ones sent. An integer beyond 64 bits is held as a
  // double, so -9223372036854775809 is reported as -9223372036854775808, and
  // 123456789012345678901234567890 as the nearest double, 123456789012345677877719597056. The
  // "any" object comes back with its keys sorted, "a" before "b", while lists keep their order.
  const Case cases[] = {
      {"text", R"({"k":"abc"})", true, R"("abc")"},
      {"text", R"({"k":""})", true, R"("")"},
      {"text", R"({})", false, missing("k")},
      {"text", R"({"k":null})", false, bad("k", "invalid type: null, expected a string")},
      {"text", R"({"k":true})", false, bad("k", "invalid type: boolean `true`, expected a string")},
      {"text", R"({"k":5})", false, bad("k", "invalid type: integer `5`, expected a string")},
      {"text", R"({"k":-5})", false, bad("k", "invalid type: integer `-5`, expected a string")},
      {"text", R"({"k":5.5})", false, bad("k", "invalid type: floating point `5.5`, expected a string")},
      {"text", R"({"k":["a"]})", false, bad("k", "invalid type: sequence, expected a string")},
      {"text", R"({"k":{"a":1}})", false, bad("k", "invalid type: map, expected a string")},
      {"text", R"({"K":"abc"})", false, missing("k")},

      {"opt_text", R"({"k":"abc"})", true, R"("abc")"},
      {"opt_text", R"({})", true, "null"},
      {"opt_text", R"({"k":null})", true, "null"},
      {"opt_text", R"({"k":5})", false, bad("k", "invalid type: integer `5`, expected a string")},
      {"opt_text", R"({"k":false})", false, bad("k", "invalid type: boolean `false`, expected a string")},

      {"flag", R"({"k":true})", true, "true"},
      {"flag", R"({"k":false})", true, "false"},
      {"flag", R"({})", false, missing("k")},
      {"flag", R"({"k":null})", false, bad("k", "invalid type: null, expected a boolean")},
      {"flag", R"({"k":"true"})", false, bad("k", "invalid type: string \"true\", expected a boolean")},
      {"flag", R"({"k":1})", false, bad("k", "invalid type: integer `1`, expected a boolean")},

      {"opt_flag", R"({"k":true})", true, "true"},
      {"opt_flag", R"({})", true, "null"},
      {"opt_flag", R"({"k":null})", true, "null"},
      {"opt_flag", R"({"k":0})", false, bad("k", "invalid type: integer `0`, expected a boolean")},

      {"u32", R"({"k":0})", true, "0"},
      {"u32", R"({"k":4294967295})", true, "4294967295"},
      {"u32", R"({})", false, missing("k")},
      {"u32", R"({"k":null})", false, bad("k", "invalid type: null, expected u32")},
      {"u32", R"({"k":-1})", false, bad("k", "invalid value: integer `-1`, expected u32")},
      {"u32", R"({"k":4294967296})", false, bad("k", "invalid value: integer `4294967296`, expected u32")},
      // Integers beyond both 64-bit ranges are out of range too, not fractions.
      {"u32", R"({"k":18446744073709551616})", false,
       bad("k", "invalid value: integer `18446744073709551616`, expected u32")},
      {"u32", R"({"k":-9223372036854775809})", false,
       bad("k", "invalid value: integer `-9223372036854775808`, expected u32")},
      {"u32", R"({"k":18446744073709551615})", false,
       bad("k", "invalid value: integer `18446744073709551615`, expected u32")},
      {"opt_u32", R"({"k":123456789012345678901234567890})", false,
       bad("k", "invalid value: integer `123456789012345677877719597056`, expected u32")},
      {"u32", R"({"k":5.5})", false, bad("k", "invalid type: floating point `5.5`, expected u32")},
      {"u32", R"({"k":5.0})", false, bad("k", "invalid type: floating point `5.0`, expected u32")},
      {"u32", R"({"k":1e3})", false, bad("k", "invalid type: floating point `1000.0`, expected u32")},
      {"u32", R"({"k":"5"})", false, bad("k", "invalid type: string \"5\", expected u32")},
      {"u32", R"({"k":true})", false, bad("k", "invalid type: boolean `true`, expected u32")},

      {"opt_u32", R"({"k":7})", true, "7"},
      {"opt_u32", R"({})", true, "null"},
      {"opt_u32", R"({"k":null})", true, "null"},
      {"opt_u32", R"({"k":-1})", false, bad("k", "invalid value: integer `-1`, expected u32")},
      {"opt_u32", R"({"k":5.5})", false, bad("k", "invalid type: floating point `5.5`, expected u32")},

      {"any", R"({"k":{"b":[1,"x"],"a":null}})", true, R"({"a":null,"b":[1,"x"]})"},
      {"any", R"({"k":null})", true, "null"},
      {"any", R"({"k":"text"})", true, R"("text")"},
      {"any", R"({})", false, missing("k")},

      {"list", R"({"k":["b","a",""]})", true, R"(["b","a",""])"},
      {"list", R"({"k":[]})", true, "[]"},
      {"list", R"({})", false, missing("k")},
      {"list", R"({"k":null})", false, bad("k", "invalid type: null, expected a sequence")},
      {"list", R"({"k":"a"})", false, bad("k", "invalid type: string \"a\", expected a sequence")},
      {"list", R"({"k":["a",1]})", false, bad("k", "invalid type: integer `1`, expected a string")},
      {"list", R"({"k":[null]})", false, bad("k", "invalid type: null, expected a string")},

      {"opt_list", R"({"k":["a"]})", true, R"(["a"])"},
      {"opt_list", R"({})", true, "null"},
      {"opt_list", R"({"k":null})", true, "null"},
      {"opt_list", R"({"k":{}})", false, bad("k", "invalid type: map, expected a sequence")},
      {"opt_list", R"({"k":[true]})", false, bad("k", "invalid type: boolean `true`, expected a string")},
  };
  for (const auto& c : cases) {
    // The expectations below do not stop the loop, so the trace is what tells which row failed.
    SCOPED_TRACE(std::string(c.kind) + " " + std::string(c.args));
    const Reply reply = run(probe_for(c.kind), c.args);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.payload, c.payload);
  }
}

// A Call whose args pointer is null stands for a body of raw bytes. Optional kinds fail on it too:
// it is not the same as an object without the key, which they accept.
TEST(Dispatcher, RawBytesFailEveryKindButNeedNoKeys) {
  for (std::string_view kind : {"text", "opt_text", "flag", "opt_flag", "u32", "opt_u32", "any", "list", "opt_list"}) {
    SCOPED_TRACE(kind);
    State state;
    const Reply reply = run_arm(state, probe_for(kind), Call{kProbe, nullptr});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.payload,
              bad("k", "command probe_command expected a value for key k but the call carried raw bytes"));
  }
  State state;
  // ping declares no arguments, so nothing asks for a key and the null pointer does no harm.
  const auto pong = dispatch(state, Call{"ping", nullptr});
  // Stops the test here if there is no reply, since the next line dereferences it.
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->payload, "\"pong\"");
}

// Passphrases and recovery codes decode into Secret with exactly the texts a Text argument has.
TEST(Dispatcher, SecretArgumentsDecodeAndFailAsTextDoes) {
  // Copies the secret's text into the reply on purpose, so that the decoded value can be compared
  // with what a Text argument gives.
  const Arm secret = without_db(kProbe, [](const Secret& v) { return std::string(v.view()); }, kind::SecretText{"k"});
  const Arm text = probe_for("text");
  // The flag follows from the argument kind: both arms use the same command name, and only the one
  // with SecretText has it set.
  EXPECT_TRUE(secret.carries_secrets);
  EXPECT_FALSE(text.carries_secrets);
  // Covers good text, a missing key, null, wrong types, a key in the wrong case and arguments that
  // are not an object.
  for (std::string_view args : {R"({"k":"abc"})", R"({"k":""})", R"({})", R"({"k":null})", R"({"k":true})",
                                R"({"k":5})", R"({"k":-5})", R"({"k":5.5})", R"({"k":["a"]})", R"({"k":{"a":1}})",
                                R"({"K":"abc"})", "[]", "null"}) {
    SCOPED_TRACE(args);
    const Reply as_secret = run(secret, args);
    const Reply as_text = run(text, args);
    EXPECT_EQ(as_secret.ok, as_text.ok);
    EXPECT_EQ(as_secret.payload, as_text.payload);
  }
  // The loop shows only that both arms agree; this pins the actual text for one input.
  EXPECT_EQ(run(secret, R"({"k":null})").payload, bad("k", "invalid type: null, expected a string"));
  // The optional one decodes as an optional text does.
  const Arm opt_secret = without_db(
      kProbe, [](const std::optional<Secret>& v) { return v ? std::optional<std::string>(v->view()) : std::nullopt; },
      kind::OptSecretText{"k"});
  // An optional secret marks its arm just as a required one does, whether or not a call supplies
  // it.
  EXPECT_TRUE(opt_secret.carries_secrets);
  for (std::string_view args : {R"({"k":"abc"})", R"({})", R"({"k":null})", R"({"k":5})", "[]"}) {
    SCOPED_TRACE(args);
    const Reply as_secret = run(opt_secret, args);
    const Reply as_text = run(probe_for("opt_text"), args);
    EXPECT_EQ(as_secret.ok, as_text.ok);
    EXPECT_EQ(as_secret.payload, as_text.payload);
  }
  // Raw bytes are checked apart from the loop, because run always passes parsed JSON and never a
  // null pointer.
  State state;
  EXPECT_EQ(run_arm(state, secret, Call{kProbe, nullptr}).payload,
            bad("k", "command probe_command expected a value for key k but the call carried raw bytes"));
}

// Asks by command name, as a caller would before any argument is decoded. A command added to the
// table with a secret argument belongs in the first list.
TEST(Dispatcher, TheLockCommandsThatTakeAPassphraseOrCodeCarrySecrets) {
  for (std::string_view name : {"unlock_app", "set_passphrase", "change_passphrase", "reset_passphrase_with_recovery",
                                "verify_recovery_code", "import_full_backup"}) {
    EXPECT_TRUE(carries_secrets(name)) << name;
  }
  // get_recovery_codes is here because the flag concerns arguments taken, not what a reply holds.
  // An unknown name answers false and does not fail.
  for (std::string_view name : {"ping", "get_lock_state", "get_recovery_codes", "create_trust", "no_such_command"}) {
    EXPECT_FALSE(carries_secrets(name)) << name;
  }
}

// Arrays, numbers, strings, null and booleans hold no keys, so a required argument is missing, an
// optional one is none, and a command without arguments runs as usual. Even ["k"], which contains
// the key's name, counts as having no key.
TEST(Dispatcher, NonObjectArgumentsCountAsMissingKeys) {
  for (std::string_view args : {"[]", R"(["k"])", "5", R"("k")", "null", "true"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(probe_for("text"), args).payload, missing("k"));
    EXPECT_EQ(run(probe_for("opt_text"), args).payload, "null");
    EXPECT_EQ(call("ping", json::Value::parse(args)).payload, "\"pong\"");
  }
}

TEST(Dispatcher, FirstBadArgumentInDeclarationOrderIsReportedAndNothingRuns) {
  // Counted by reference from inside the handler, to prove that a call with any bad argument never
  // reaches it.
  int calls = 0;
  // Declared "zeta" before "alpha": the JSON object's own (sorted) order must not matter.
  const Arm arm = without_db(
      kProbe,
      [&calls](std::uint32_t, std::string) {
        ++calls;
        return Status{};
      },
      kind::U32{"zeta"}, kind::Text{"alpha"});
  // Both arguments are wrong here, and "alpha" sorts first, yet "zeta" is reported because it was
  // declared first.
  EXPECT_EQ(run(arm, R"({"alpha":1,"zeta":-1})").payload, bad("zeta", "invalid value: integer `-1`, expected u32"));
  // With "zeta" now valid, decoding goes on to "alpha" and reports that one.
  EXPECT_EQ(run(arm, R"({"alpha":1,"zeta":3})").payload, bad("alpha", "invalid type: integer `1`, expected a string"));
  EXPECT_EQ(run(arm, R"({})").payload, missing("zeta"));
  // Three failed calls so far and no run of the handler, not even after "zeta" alone had decoded.
  EXPECT_EQ(calls, 0);

  // Extra keys are ignored; keys match case-sensitively.
  const Reply accepted = run(arm, R"({"alpha":"a","zeta":3,"Zeta":"x","other":[1]})");
  // "Zeta" holds a string, which would fail as a u32; success shows that it is not confused with
  // "zeta".
  EXPECT_TRUE(accepted.ok);
  // A handler that returns a successful Status answers with JSON null.
  EXPECT_EQ(accepted.payload, "null");
  EXPECT_EQ(calls, 1);
}

// Names are compared as they are, with no trimming, case folding or prefix match, and a command
// that takes no arguments ignores keys it is given.
TEST(Dispatcher, NamesMatchExactlyAndUnknownNamesGetTheNotFoundText) {
  EXPECT_TRUE(call("ping", json::Value::object()).ok);
  EXPECT_EQ(call("ping", json::Value::object()).payload, "\"pong\"");
  EXPECT_EQ(call("ping", json::Value::parse(R"({"extra":1})")).payload, "\"pong\"");
  // One character more than the longest registered name, which has 34.
  const std::string long_name(35, 'p');
  // Near misses of "ping": other case, a space at either end, one letter fewer or more, nothing at
  // all, and a trailing newline.
  for (std::string_view name : {"Ping", " ping", "ping ", "PING", "pin", "pingg", "", "ping\n"}) {
    SCOPED_TRACE(name);
    const Reply reply = call(name, json::Value::object());
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.payload, "Command " + std::string(name) + " not found");
  }
  State state;
  const json::Value args = json::Value::object();
  // Calls dispatch directly, since call would turn the missing reply into a not-found text.
  EXPECT_FALSE(dispatch(state, Call{long_name, &args}));
}

// The length bounds that refuse a name before the look-up come from the table, so a command with a
// name shorter or longer than today's is still reached.
TEST(Dispatcher, NameLengthBoundsComeFromTheTable) {
  // The two literal lengths below are pinned to the present table and must be changed when a
  // command becomes its new shortest or longest name.
  const auto bounds = command_name_bounds();
  EXPECT_EQ(bounds.shortest, 4u);   // ping
  EXPECT_EQ(bounds.longest, 34u);   // promote_amendment_clause_to_global
  // Start values at the opposite ends, so the first arm replaces both.
  std::size_t shortest = SIZE_MAX, longest = 0;
  for (const auto& arm : command_table()) {
    shortest = std::min(shortest, arm.name.size());
    longest = std::max(longest, arm.name.size());
    // Each listed command must also be found by name, which would fail if the bounds or the
    // look-up left one out.
    EXPECT_TRUE(has_command(arm.name)) << arm.name;
  }
  EXPECT_EQ(bounds.shortest, shortest);
  EXPECT_EQ(bounds.longest, longest);
  State state;
  const json::Value args = json::Value::object();
  // One below and one above the bounds: names of 3 and 35 characters.
  EXPECT_FALSE(dispatch(state, Call{std::string(bounds.shortest - 1, 'p'), &args}));
  EXPECT_FALSE(dispatch(state, Call{std::string(bounds.longest + 1, 'p'), &args}));
}

// Runs the same failing command under two filters and reads what reached the sink. Only the debug
// filter may show it.
TEST(Dispatcher, AFailedReplyIsLoggedAtDebugWithItsCommand) {
  std::ostringstream out;
  // The sink keeps a reference to the local stream, not a copy, which is why the last line of this
  // test must replace it.
  const auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  const auto failing = without_db(kProbe, [] { return Result<std::string>(fail("Trust not found")); });
  logging::install("", sink);  // the default filter: errors only
  EXPECT_FALSE(run(failing, "{}").ok);
  // The failure was real but is logged at debug level, below what the default filter lets through.
  EXPECT_EQ(out.str(), "");

  // The same sink is installed again, so the stream goes on collecting from the empty state just
  // checked.
  logging::install("debug", sink);
  EXPECT_TRUE(call("ping", json::Value::object()).ok);
  EXPECT_EQ(out.str(), "");  // a success is not logged
  EXPECT_FALSE(run(failing, "{}").ok);
  EXPECT_FALSE(call("get_entities", json::Value::object()).ok);  // no database registered
  const std::string text = out.str();
  // Searches for a part of the output, so whatever the log line begins with, such as a time, does
  // not matter. The newline in the first pattern shows that nothing follows the error text.
  EXPECT_NE(text.find("debug keldravine_lib] command probe_command failed: Trust not found\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("debug keldravine_lib] command get_entities failed: state not registered"), std::string::npos)
      << text;
  // The logger outlives this test and the stream does not; without this, later log lines would be
  // written to a destroyed stream.
  logging::install("off", std::make_shared<spdlog::sinks::null_sink_mt>());
}

// Two distinct names pass, and adding "ping" a second time makes checked_table throw.
TEST(Dispatcher, ATableThatNamesACommandTwiceIsRefused) {
  auto pong = [] { return std::string("pong"); };
  std::vector<Arm> arms;
  arms.push_back(without_db("ping", pong));
  arms.push_back(without_db("pong", pong));
  // Shows that the table is accepted before the duplicate goes in, so the throw below can only
  // come from the third arm.
  EXPECT_EQ(checked_table(arms).size(), 2u);
  arms.push_back(without_db("ping", pong));
  // Caught by hand and not with EXPECT_THROW, so that the message can be compared as well.
  try {
    (void)checked_table(arms);
    // Reached only when nothing was thrown; without it the test would pass silently in that case.
    ADD_FAILURE() << "a duplicate name was accepted";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "command ping is in the command table twice");
  }
  // The real table is built through the same check.
  EXPECT_NO_THROW((void)command_table());
}

TEST(Dispatcher, DatabaseIsLookedUpBeforeDecodingAndPassedThrough) {
  // Set by the handler to the address it was given and compared at the end with the database that
  // was opened.
  db::Database* seen = nullptr;
  const Arm arm = with_db(
      kProbe,
      [&seen](db::Database& database, std::string text) {
        seen = &database;
        return Result<std::string>(text + "!");
      },
      kind::Text{"trustId"});
  // Holds no database, so the call below lacks both the database and the key "trustId".
  State empty;
  const json::Value no_args = json::Value::object();
  // Missing state wins over a missing key: nothing is decoded without it.
  EXPECT_EQ(run_arm(empty, arm, Call{kProbe, &no_args}).payload,
            "state not registered for field `db` on command `probe_command`");

  // Declared before the database, so it is destroyed after it: the file is closed before its
  // directory goes away.
  testing::TempDir dir;
  auto database = db::Database::open(dir.file("keldravine.db"));
  // Stops the test with the open error, since the lines below dereference the result.
  ASSERT_TRUE(database) << database.error();
  // State takes a plain pointer; the local variable still owns the database and has to outlive the
  // calls.
  State state{database->get()};
  const json::Value args = json::Value::parse(R"({"trustId":"t-1"})");
  const Reply reply = run_arm(state, arm, Call{kProbe, &args});
  EXPECT_TRUE(reply.ok);
  // The handler's "!" shows that the decoded text passed through it: "t-1" came in and "t-1!" went
  // out, as a JSON string.
  EXPECT_EQ(reply.payload, "\"t-1!\"");
  // The handler received the very object in State, not another one opened on the same file.
  EXPECT_EQ(seen, database->get());
}

// JSON text the commands read back (a clause configuration, settings, a backup) may hold a
// number no double can take; the call fails with a parse error and the next call still runs.
TEST(Dispatcher, ANumberBeyondADoubleInStoredJsonFailsOnlyThatCall) {
  testing::TempDir dir;
  auto database = db::Database::open(dir.file("keldravine.db"));
  ASSERT_TRUE(database) << database.error();
  State state{database->get()};
  // Like call, but with the State that holds the database, so that each command below works on the
  // same file.
  auto call_with = [&](std::string_view name, const json::Value& args) {
    auto reply = dispatch(state, Call{name, &args});
    return reply ? *reply : Reply{false, not_found_text(name)};
  };
  const Reply created = call_with("create_trust", {{"name", "Overflow Trust"}, {"trustType", "living"}});
  // The next line parses the payload, which is JSON only on success; on failure it is plain error
  // text.
  ASSERT_TRUE(created.ok) << created.payload;
  const std::string id = json::parse(created.payload).value().at("id");

  // 1e400 is valid JSON grammar but above the largest double, about 1.8e308. Saving still
  // succeeds; the number first causes an error when the terms are generated.
  const Reply saved = call_with("save_trust_clause_configs", {{"trustId", id}, {"clauses", "[1e400]"}});
  ASSERT_TRUE(saved.ok) << saved.payload;
  const Reply generated = call_with("generate_terms_preview_command", {{"trustId", id}});
  EXPECT_FALSE(generated.ok);
  // Column 6 is the last digit of the number: "[" is column 1 and "1e400" fills columns 2 to 6.
  EXPECT_EQ(generated.payload, "number out of range at line 1 column 6");

  // Uses the same State and trust once more, to show that the failed call left both usable.
  const Reply read = call_with("get_trust", {{"id", id}});
  EXPECT_TRUE(read.ok) << read.payload;
}

// A reply record: its text form, like its shape for the page's interface, comes from its fields.
struct Sample {
  std::string name;
  std::int32_t count;

  static constexpr std::string_view record_name = "Sample";
  // Pairs each JSON key with the member it is read from. The order given here is the order in the
  // reply, so "name" comes before "count" and the keys are not sorted.
  static constexpr auto fields() {
    return std::tuple{records::field("name", &Sample::name), records::field("count", &Sample::count)};
  }
};
using records::append_json;

// Each row is a handler without arguments and the exact reply for its return type. An empty
// optional and a successful Status both become null, and text is escaped as JSON. An error's text
// is passed on bare, with no quotes, and an exception thrown by a handler becomes a failed reply
// with its what() text.
TEST(Dispatcher, RepliesAreEncodedByKindAndErrorsPassUnchanged) {
  struct Case {
    Arm arm;
    bool ok;
    std::string payload;
  };
  // The vector row goes in as "z" then "a" and must come out that way, since lists of records are
  // not sorted.
  const Case cases[] = {
      {without_db(kProbe, [] { return Status{}; }), true, "null"},
      {without_db(kProbe, [] { return Result<std::int32_t>(-3); }), true, "-3"},
      {without_db(kProbe, [] { return Result<std::optional<std::string>>(std::nullopt); }), true, "null"},
      {without_db(kProbe, [] { return std::string("say \"hi\"\n"); }), true, R"("say \"hi\"\n")"},
      {without_db(kProbe, [] { return Sample{"b", 2}; }), true, R"({"name":"b","count":2})"},
      {without_db(kProbe, [] { return std::vector<Sample>{{"z", 1}, {"a", 2}}; }), true,
       R"([{"name":"z","count":1},{"name":"a","count":2}])"},
      {without_db(kProbe, [] { return Result<std::string>(fail("Query returned no rows")); }), false,
       "Query returned no rows"},
      {without_db(kProbe, []() -> Status { throw std::runtime_error("went wrong"); }), false, "went wrong"},
  };
  for (const auto& c : cases) {
    // An empty object is enough, as none of these arms declares an argument.
    const Reply reply = run(c.arm, "{}");
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.payload, c.payload);
  }
}

}  // namespace
}  // namespace keldravine::dispatch
