#pragma once

// The command dispatcher: one table of arms (name, whether the command takes the database,
// its argument keys with their kinds, the function, the reply form). Both transports -- the
// window's script-message bridge and scripts/bridge -- hand calls to `dispatch`.

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "base/result.hpp"
#include "base/json.hpp"
#include "base/secret.hpp"
#include "records/shape.hpp"

namespace keldravine::dispatch {

// The state the set-up hook registers; the dispatcher only looks it up.
struct State {
  db::Database* database = nullptr;
};

// One call as a transport delivers it. `args` is null when the call carried raw bytes.
struct Call {
  std::string_view name;
  const json::Value* args = nullptr;
};

// Success carries the reply's JSON text; failure carries the error text itself.
struct Reply {
  bool ok = false;
  std::string payload;
};

// Runs the named command, or answers nothing when no command has that name.
std::optional<Reply> dispatch(State& state, const Call& call);

// The transports' text for a name that matches nothing.
std::string not_found_text(std::string_view name);

// Whether a command of this name is registered.
bool has_command(std::string_view name);

// The lengths of the shortest and the longest registered name, taken from the table: a name of
// any other length is refused without a look-up.
struct NameBounds {
  std::size_t shortest = 0;
  std::size_t longest = 0;
};
NameBounds command_name_bounds();

// Whether the command of this name takes a passphrase or a recovery code.
bool carries_secrets(std::string_view name);

// "invalid args `{key}` for command `{command}`: {inner}", for arguments refused before decoding.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view inner);

// ----- argument kinds -----

namespace kind {
struct Text { std::string_view key; using type = std::string; };
// A passphrase or a recovery code: decoded as Text is, straight into a Secret.
struct SecretText { std::string_view key; using type = Secret; };
struct OptText { std::string_view key; using type = std::optional<std::string>; };
struct OptSecretText { std::string_view key; using type = std::optional<Secret>; };
struct Flag { std::string_view key; using type = bool; };
struct OptFlag { std::string_view key; using type = std::optional<bool>; };
struct U32 { std::string_view key; using type = std::uint32_t; };
struct OptU32 { std::string_view key; using type = std::optional<std::uint32_t>; };
struct Any { std::string_view key; using type = json::Value; };
struct TextList { std::string_view key; using type = std::vector<std::string>; };
struct OptTextList { std::string_view key; using type = std::optional<std::vector<std::string>>; };
}  // namespace kind

struct ArgContext {
  std::string_view command;
  const json::Value* args;  // null: raw bytes
};

Result<std::string> decode(const kind::Text&, const ArgContext&);
Result<Secret> decode(const kind::SecretText&, const ArgContext&);
Result<std::optional<std::string>> decode(const kind::OptText&, const ArgContext&);
Result<std::optional<Secret>> decode(const kind::OptSecretText&, const ArgContext&);
Result<bool> decode(const kind::Flag&, const ArgContext&);
Result<std::optional<bool>> decode(const kind::OptFlag&, const ArgContext&);
Result<std::uint32_t> decode(const kind::U32&, const ArgContext&);
Result<std::optional<std::uint32_t>> decode(const kind::OptU32&, const ArgContext&);
Result<json::Value> decode(const kind::Any&, const ArgContext&);
Result<std::vector<std::string>> decode(const kind::TextList&, const ArgContext&);
Result<std::optional<std::vector<std::string>>> decode(const kind::OptTextList&, const ArgContext&);

// ----- reply encoding -----

// Records provide `append_json(std::string&, const Record&)` next to their type.
template <class T>
concept TextFormRecord = requires(std::string& out, const T& value) { append_json(out, value); };

inline void append_reply(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void append_reply(std::string& out, const std::string& text) { json::append_string(out, text); }
inline void append_reply(std::string& out, const json::Value& value) { json::append_compact(out, value); }
template <std::integral T>
  requires(!std::same_as<T, bool>)
void append_reply(std::string& out, T value) {
  out += std::to_string(value);
}
template <TextFormRecord T>
void append_reply(std::string& out, const T& record) {
  append_json(out, record);
}
template <class T>
void append_reply(std::string& out, const std::optional<T>& value);
template <class T>
void append_reply(std::string& out, const std::vector<T>& list);

template <class T>
void append_reply(std::string& out, const std::optional<T>& value) {
  if (value) {
    append_reply(out, *value);
  } else {
    out += "null";
  }
}
template <class T>
void append_reply(std::string& out, const std::vector<T>& list) {
  out.push_back('[');
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    append_reply(out, list[i]);
  }
  out.push_back(']');
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class R>
Reply encode(R&& returned) {
  using Plain = std::remove_cvref_t<R>;
  if constexpr (IsResult<Plain>::value) {
    if (!returned) return Reply{false, std::move(returned).error()};
    if constexpr (std::is_void_v<typename Plain::value_type>) {
      return Reply{true, "null"};
    } else {
      std::string out;
      append_reply(out, *returned);
      return Reply{true, std::move(out)};
    }
  } else {
    std::string out;
    append_reply(out, returned);
    return Reply{true, std::move(out)};
  }
}

// ----- arms -----

// One argument as the page sends it: its key and the shape of the value its kind decodes.
struct ArgShape {
  std::string_view key;
  const records::Shape* shape;
};

struct Arm {
  std::string_view name;
  bool takes_db = false;
  std::function<Reply(db::Database*, const Call&)> run;
  // Some argument is a SecretText: a transport wipes the texts of the arguments it parsed.
  bool carries_secrets = false;
  // The call's signature, read off the kinds and the function's return type; the page's
  // command functions are generated from it (app/page_interface.hpp).
  std::vector<ArgShape> args = {};
  const records::Shape* reply = nullptr;
};

template <class... K>
inline constexpr bool kCarriesSecrets =
    ((std::is_same_v<K, kind::SecretText> || std::is_same_v<K, kind::OptSecretText>) || ...);

template <class R>
struct ReplyValue {
  using type = R;
};
template <class T>
struct ReplyValue<Result<T>> {
  using type = T;
};

template <class R>
const records::Shape* reply_shape() {
  return &records::shape_of<typename ReplyValue<std::remove_cvref_t<R>>::type>();
}

template <class... K>
std::vector<ArgShape> arg_shapes(const K&... kinds) {
  return {ArgShape{kinds.key, &records::shape_of<typename K::type>()}...};
}

template <class... K>
Result<std::tuple<typename K::type...>> decode_all(const ArgContext& context, const K&... kinds) {
  std::tuple<std::optional<typename K::type>...> slots;
  std::string error;
  bool ok = true;
  auto kinds_tuple = std::tie(kinds...);
  [&]<size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if (!ok) return;
          auto decoded = decode(std::get<I>(kinds_tuple), context);
          if (!decoded) {
            ok = false;
            error = std::move(decoded).error();
            return;
          }
          std::get<I>(slots).emplace(std::move(*decoded));
        }(),
        ...);
  }(std::index_sequence_for<K...>{});
  if (!ok) return fail(std::move(error));
  return std::apply([](auto&... slot) { return std::tuple<typename K::type...>(std::move(*slot)...); }, slots);
}

// A command whose function takes the shared database first.
template <class Fn, class... K>
Arm with_db(std::string_view name, Fn fn, K... kinds) {
  return Arm{name, true, [name, fn, kinds...](db::Database* database, const Call& call) -> Reply {
               auto decoded = decode_all(ArgContext{name, call.args}, kinds...);
               if (!decoded) return Reply{false, std::move(decoded).error()};
               return encode(std::apply([&](auto&... values) { return fn(*database, std::move(values)...); },
                                        *decoded));
             },
             kCarriesSecrets<K...>, arg_shapes(kinds...),
             reply_shape<std::invoke_result_t<Fn&, db::Database&, typename K::type...>>()};
}

// A command that needs no database.
template <class Fn, class... K>
Arm without_db(std::string_view name, Fn fn, K... kinds) {
  return Arm{name, false, [name, fn, kinds...](db::Database*, const Call& call) -> Reply {
               auto decoded = decode_all(ArgContext{name, call.args}, kinds...);
               if (!decoded) return Reply{false, std::move(decoded).error()};
               return encode(std::apply([&](auto&... values) { return fn(std::move(values)...); }, *decoded));
             },
             kCarriesSecrets<K...>, arg_shapes(kinds...), reply_shape<std::invoke_result_t<Fn&, typename K::type...>>()};
}

// Every registered command, in one table.
std::span<const Arm> command_table();

// The arms as given, when no name is given twice. A second arm of one name would be
// unreachable behind the first, so building such a table throws std::logic_error naming it.
std::vector<Arm> checked_table(std::vector<Arm> arms);

// Runs one arm for a call whose name already matched it: fetches the database when the arm takes
// it, decodes, calls, encodes. `dispatch` is the lookup followed by this.
Reply run_arm(State& state, const Arm& arm, const Call& call);

}  // namespace keldravine::dispatch
