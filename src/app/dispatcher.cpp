/*
 * Turns a named call with JSON arguments into a reply: the name is looked up in an index built
 * once over the command table, the arm found decodes its arguments and calls its function, and the
 * outcome comes back as JSON text or an error text. Each decode overload joins a lookup of the key
 * with a converter for the expected type, and the required or optional wrapper decides what
 * absence means. Failures travel as Result values up to the arm, while exceptions from the arm are
 * caught around its run. An unknown name is not a failed reply but an empty optional, so the
 * transport words that case itself.
 */
#include "app/dispatcher.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "base/logging.hpp"
#include "base/utf8.hpp"

namespace keldravine::dispatch {

namespace {

// With key "minutes" and command "set_inactivity_timeout" the text begins: invalid args `minutes`
// for command `set_inactivity_timeout`: and the inner reason follows.
std::string args_error(std::string_view key, const ArgContext& context, std::string_view inner) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += context.command;
  text += "`: ";
  text += inner;
  return text;
}

std::string invalid_type(const json::Value& found, std::string_view expected) {
  return "invalid type: " + json::describe(found) + ", expected " + std::string(expected);
}

// The member for a key: null pointer when missing (or when the arguments are not an object).
struct Lookup {
  // Points into the call's own arguments, so it is usable only while those live; the converters
  // build their own values from it before the call ends.
  const json::Value* value = nullptr;
  std::optional<std::string> error;  // raw bytes
};

// There are three outcomes: a value, an error when the call carried raw bytes, or neither when the
// key is absent. Keeping absence apart from the error lets required and optional judge it
// differently.
Lookup look_up(std::string_view key, const ArgContext& context) {
  if (context.args == nullptr) {
    return {nullptr, args_error(key, context,
                                "command " + std::string(context.command) + " expected a value for key " +
                                    std::string(key) + " but the call carried raw bytes")};
  }
  // Arguments such as [1] or null count as an object without members: a required key is then
  // reported missing and an optional one gives none.
  if (!context.args->is_object()) return {};
  auto it = context.args->find(key);
  if (it == context.args->end()) return {};
  return {&*it, std::nullopt};
}

std::string missing(std::string_view key, const ArgContext& context) {
  return args_error(key, context,
                    "command " + std::string(context.command) + " missing required key " + std::string(key));
}

Result<std::string> as_text(std::string_view key, const json::Value& value, const ArgContext& context) {
  if (!value.is_string()) return fail(args_error(key, context, invalid_type(value, "a string")));
  return value.get<std::string>();
}

Result<Secret> as_secret(std::string_view key, const json::Value& value, const ArgContext& context) {
  if (!value.is_string()) return fail(args_error(key, context, invalid_type(value, "a string")));
  // Reads the string by reference, because get<std::string>() would leave one more plain copy of
  // the secret in memory.
  return Secret(std::string_view(value.get_ref<const std::string&>()));
}

// There is no coercion: 0, 1 and "true" are refused.
Result<bool> as_flag(std::string_view key, const json::Value& value, const ArgContext& context) {
  if (!value.is_boolean()) return fail(args_error(key, context, invalid_type(value, "a boolean")));
  return value.get<bool>();
}

// The JSON reader keeps an integer too large for 64 bits as a double: such a whole number beyond
// both 64-bit ranges was sent as an integer out of range, not as a fraction. Its digits are
// those of the value read.
std::optional<std::string> integer_beyond_64_bits(const json::Value& value) {
  if (!value.is_number_float()) return std::nullopt;
  const double number = value.get<double>();
  constexpr double kTwoTo64 = 18446744073709551616.0;
  constexpr double kMinusTwoTo63 = -9223372036854775808.0;
  // Both limits count as beyond, because integers just outside the ranges round to them when read
  // as doubles: -9223372036854775809 becomes exactly -2^63. So 1e20 goes on and prints as
  // 100000000000000000000, while 1.5 and 3.0 give nothing.
  if (!std::isfinite(number) || std::trunc(number) != number || (number < kTwoTo64 && number > kMinusTwoTo63)) {
    return std::nullopt;
  }
  // The largest finite double has 309 digits before the point, so sign and terminator fit as well.
  char digits[400];
  const int length = std::snprintf(digits, sizeof digits, "%.0f", number);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof digits) return std::nullopt;
  return std::string(digits, static_cast<std::size_t>(length));
}

Result<std::uint32_t> as_u32(std::string_view key, const json::Value& value, const ArgContext& context) {
  // is_number_integer is also true for unsigned values, so taking these first leaves only signed
  // ones for the next branch. 4294967295 passes and 4294967296 is refused.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > UINT32_MAX) {
      return fail(args_error(key, context, "invalid value: " + json::describe(value) + ", expected u32"));
    }
    return static_cast<std::uint32_t>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < 0 || number > UINT32_MAX) {
      return fail(args_error(key, context, "invalid value: " + json::describe(value) + ", expected u32"));
    }
    return static_cast<std::uint32_t>(number);
  }
  // Has to come before the general type error, so that 1e20 is reported as an invalid value with
  // its digits; 1.5 and 3.0 fall through and are reported as the wrong type.
  if (const auto digits = integer_beyond_64_bits(value)) {
    return fail(args_error(key, context, "invalid value: integer `" + *digits + "`, expected u32"));
  }
  return fail(args_error(key, context, invalid_type(value, "u32")));
}

// The first element that is not a string ends the conversion, and the error names the key but not
// the position. An empty array gives an empty list.
Result<std::vector<std::string>> as_text_list(std::string_view key, const json::Value& value,
                                              const ArgContext& context) {
  if (!value.is_array()) return fail(args_error(key, context, invalid_type(value, "a sequence")));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return fail(args_error(key, context, invalid_type(element, "a string")));
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

// Required kinds: missing and null fail; optional kinds: both give none.
template <class Convert>
auto required(std::string_view key, const ArgContext& context, Convert convert)
    -> decltype(convert(key, std::declval<const json::Value&>(), context)) {
  auto found = look_up(key, context);
  if (found.error) return fail(*found.error);
  if (!found.value) return fail(missing(key, context));
  // A null value is passed on like any other. The converters used here refuse it, so null reads as
  // an invalid type and not as a missing key.
  return convert(key, *found.value, context);
}

// T cannot be deduced from the arguments, so each caller names it.
template <class T, class Convert>
Result<std::optional<T>> optional(std::string_view key, const ArgContext& context, Convert convert) {
  auto found = look_up(key, context);
  if (found.error) return fail(*found.error);
  // Null has to be caught before the conversion, since the converter would refuse it.
  if (!found.value || found.value->is_null()) return std::optional<T>{};
  // A value that is present but of the wrong type is still an error and never becomes none:
  // {"limit":"10"} fails.
  auto converted = convert(key, *found.value, context);
  if (!converted) return std::unexpected(std::move(converted).error());
  return std::optional<T>(std::move(*converted));
}

// The map's pointers lead into the vector held by command_table, so they rely on that vector never
// growing or moving.
struct Index {
  std::unordered_map<std::string_view, const Arm*> arms;
  NameBounds bounds;
};

// Built on first use and never deleted, so no destructor runs for it at exit.
const Index& index() {
  static const auto* built = [] {
    auto* made = new Index();
    const auto table = command_table();
    // The shortest length starts from the first name because a start of 0 would survive every
    // std::min. An empty table gives 0 and 0.
    made->bounds = {table.empty() ? 0 : table.front().name.size(), 0};
    for (const auto& arm : table) {
      made->arms.emplace(arm.name, &arm);
      made->bounds.shortest = std::min(made->bounds.shortest, arm.name.size());
      made->bounds.longest = std::max(made->bounds.longest, arm.name.size());
    }
    return made;
  }();
  return *built;
}

// The arm of a registered name; a name of a length no command has is refused before any hashing.
const Arm* find_arm(std::string_view name) {
  const auto& found = index();
  if (name.size() < found.bounds.shortest || name.size() > found.bounds.longest) return nullptr;
  const auto it = found.arms.find(name);
  return it == found.arms.end() ? nullptr : it->second;
}

}  // namespace

// These overloads tie each kind to its converter. decode_all selects one by the kind's type and
// stores the result in a slot of K::type, so the return type here must fit the kind's `type`.
Result<std::string> decode(const kind::Text& k, const ArgContext& c) { return required(k.key, c, as_text); }
Result<Secret> decode(const kind::SecretText& k, const ArgContext& c) { return required(k.key, c, as_secret); }
Result<std::optional<std::string>> decode(const kind::OptText& k, const ArgContext& c) {
  return optional<std::string>(k.key, c, as_text);
}
Result<std::optional<Secret>> decode(const kind::OptSecretText& k, const ArgContext& c) {
  return optional<Secret>(k.key, c, as_secret);
}
Result<bool> decode(const kind::Flag& k, const ArgContext& c) { return required(k.key, c, as_flag); }
Result<std::optional<bool>> decode(const kind::OptFlag& k, const ArgContext& c) {
  return optional<bool>(k.key, c, as_flag);
}
Result<std::uint32_t> decode(const kind::U32& k, const ArgContext& c) { return required(k.key, c, as_u32); }
Result<std::optional<std::uint32_t>> decode(const kind::OptU32& k, const ArgContext& c) {
  return optional<std::uint32_t>(k.key, c, as_u32);
}
// Does not go through required because nothing is converted: the JSON value is copied out as it
// stands, and a present null is a valid answer.
Result<json::Value> decode(const kind::Any& k, const ArgContext& c) {
  auto found = look_up(k.key, c);
  if (found.error) return fail(*found.error);
  if (!found.value) return fail(missing(k.key, c));
  return *found.value;
}
Result<std::vector<std::string>> decode(const kind::TextList& k, const ArgContext& c) {
  return required(k.key, c, as_text_list);
}
Result<std::optional<std::vector<std::string>>> decode(const kind::OptTextList& k, const ArgContext& c) {
  return optional<std::vector<std::string>>(k.key, c, as_text_list);
}

// The set holds views of the names, and it is gone before the vector is handed back.
std::vector<Arm> checked_table(std::vector<Arm> arms) {
  std::unordered_set<std::string_view> names;
  for (const auto& arm : arms) {
    if (!names.insert(arm.name).second) {
      throw std::logic_error("command " + std::string(arm.name) + " is in the command table twice");
    }
  }
  return arms;
}

// The name as the page sent it, but always text: bytes that are not UTF-8 (the test bridge takes
// names from the URL, where %FF is one) become U+FFFD, or the reply would not be valid JSON.
std::string not_found_text(std::string_view name) {
  std::string shown;
  // The loop has no step of its own: utf8::next must move pos forward for invalid bytes too, or
  // the loop would not end.
  for (size_t pos = 0; pos < name.size();) {
    if (auto cp = utf8::next(name, pos)) {
      utf8::append(shown, *cp);
    } else {
      shown += "\uFFFD";
    }
  }
  return "Command " + shown + " not found";
}

NameBounds command_name_bounds() { return index().bounds; }

bool has_command(std::string_view name) { return find_arm(name) != nullptr; }

// An unknown name answers false, the same as a command without secrets.
bool carries_secrets(std::string_view name) {
  const Arm* arm = find_arm(name);
  return arm != nullptr && arm->carries_secrets;
}

// The null arguments only fill the context; args_error reads nothing but the command name, so they
// are not taken for raw bytes here.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view inner) {
  return args_error(key, ArgContext{command, nullptr}, inner);
}

std::optional<Reply> dispatch(State& state, const Call& call) {
  const Arm* arm = find_arm(call.name);
  if (arm == nullptr) return std::nullopt;
  return run_arm(state, *arm, call);
}

namespace {

Reply run_guarded(State& state, const Arm& arm, const Call& call) {
  // Checked before any decoding, since with_db arms dereference the pointer without testing it. A
  // missing database is therefore reported even when the arguments are wrong too.
  if (arm.takes_db && state.database == nullptr) {
    return Reply{false, "state not registered for field `db` on command `" + std::string(arm.name) + "`"};
  }
  try {
    // Arms that take no database may receive null here and ignore it.
    return arm.run(state.database, call);
  } catch (const std::exception& error) {
    // A command that throws while holding the database leaves it poisoned (see db::Held).
    return Reply{false, error.what()};
  } catch (...) {
    // Covers thrown values not derived from std::exception, which carry no text to show, so that
    // they too become a reply instead of leaving the dispatcher.
    return Reply{false, "command failed unexpectedly"};
  }
}

}  // namespace

// Wrapping run_guarded gives one place where refused arguments, errors returned by the command and
// caught exceptions are all logged. A name that matches no arm never gets this far.
Reply run_arm(State& state, const Arm& arm, const Call& call) {
  Reply reply = run_guarded(state, arm, call);
  // The page shows the text; the log keeps which command gave it.
  if (!reply.ok) logging::debug(logging::kLib, "command {} failed: {}", arm.name, reply.payload);
  return reply;
}

}  // namespace keldravine::dispatch
