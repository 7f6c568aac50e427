/*
 * Turns JSON text from the page into checked calls and wraps the answers in envelopes. Both ways
 * in, parse_page_message for whole messages and invoke_body_envelope for bare arguments, go
 * through parse_page_json, which caps the nesting before anything else walks the value. Command
 * calls then meet in invoke_envelope, and their arguments are wiped afterwards if the command
 * carries secrets. Dialog options, dialog replies and link checks are separate helpers that touch
 * no dispatcher state.
 */
#include "app/page_bridge.hpp"

#include <algorithm>
#include <cctype>

#include "base/secret.hpp"

namespace keldravine::app {

// The reply is spliced in as it stands, so it must already be valid JSON; error_envelope takes
// plain text and escapes it.
std::string ok_envelope(std::string_view reply_json) {
  std::string out = "{\"ok\":";
  out += reply_json;
  out.push_back('}');
  return out;
}

std::string error_envelope(std::string_view text) {
  std::string out = "{\"error\":";
  json::append_string(out, text);
  out.push_back('}');
  return out;
}

std::string invoke_envelope(dispatch::State& state, std::string_view name, const json::Value* args) {
  auto reply = dispatch::dispatch(state, dispatch::Call{name, args});
  // An empty reply means that no command has this name. A command that ran and failed has a reply
  // with ok false, whose payload is plain text and not JSON.
  if (!reply) return error_envelope(dispatch::not_found_text(name));
  return reply->ok ? ok_envelope(reply->payload) : error_envelope(reply->payload);
}

namespace {

constexpr std::string_view kTooDeep = "nesting deeper than 512 levels";

// The dispatcher's refusal of arguments too deep to decode; the key is the argument's when the
// depth lies inside one.
std::string too_deep_text(std::string_view name, const std::vector<std::string>& keys) {
  // The name is checked first, so an unknown command gets the same answer however deep its
  // arguments are.
  if (!dispatch::has_command(name)) return dispatch::not_found_text(name);
  // Keys {"terms", "x"} blame `terms`. No keys, or an empty first key because the outermost level
  // is a list, blame `args` as a whole.
  const std::string key = !keys.empty() && !keys.front().empty() ? keys.front() : "args";
  return dispatch::invalid_args_text(key, name, kTooDeep);
}

}  // namespace

Result<PageJson> parse_page_json(std::string_view text) {
  using Event = json::Value::parse_event_t;
  std::vector<std::string> keys;  // keys[i]: the key last read at level i + 1
  std::optional<std::vector<std::string>> too_deep;
  // `depth` is the number of containers around the event; a container that would be level 513
  // is dropped, and everything inside it, without being built.
  auto limit = [&](int depth, Event event, json::Value& parsed) -> bool {
    if (event == Event::object_start || event == Event::array_start) {
      // The outermost container arrives with depth 0, so depth 511 opens level 512 and is kept,
      // while depth 512 is refused.
      if (depth >= kMaxNesting) {
        // Only the first path is kept; containers inside the dropped one, or later in the text,
        // must not replace it.
        if (!too_deep) too_deep = keys;
        return false;
      }
      // Cuts off keys left from deeper levels already closed, and pads a list's level with an
      // empty text. In {"a":[{"b":1}]} the inner object starts at depth 2 with keys {"a", ""}.
      keys.resize(static_cast<size_t>(depth));
    } else if (event == Event::key && depth <= kMaxNesting) {
      // A key replaces its earlier sibling at the same level: after {"a":1,"b": the path is {"b"},
      // not {"a", "b"}.
      keys.resize(static_cast<size_t>(depth - 1));
      keys.push_back(parsed.is_string() ? parsed.get<std::string>() : std::string());
    }
    return true;
  };
  // The final false turns exceptions off, so a syntax error comes back as a discarded value.
  json::Value value = json::Value::parse(text.begin(), text.end(), limit, false);
  if (value.is_discarded()) {
    // Not JSON: the reader's own text names the problem and its place. A value too deep is
    // never built here, since the reader stops at the first error.
    auto reason = json::parse(text);
    return fail(reason ? std::string("invalid JSON") : reason.error());
  }
  // Two keys are enough for the callers: parse_page_message strips a leading "args", and
  // too_deep_text reads only the first key left.
  if (too_deep) {
    // Keys below the dropped level are of no use to anyone.
    too_deep->resize(std::min<size_t>(too_deep->size(), 2));
  }
  return PageJson{std::move(value), std::move(too_deep)};
}

Result<std::string> invoke_body_envelope(dispatch::State& state, std::string_view name, std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    const json::Value empty = json::Value::object();
    return invoke_envelope(state, name, &empty);
  }
  // Text that does not parse leaves here as a failed Result, whereas arguments nested too deep
  // give a successful Result holding an error envelope.
  PageJson parsed = KEL_TRY(parse_page_json(body));
  if (parsed.too_deep_at) return error_envelope(too_deep_text(name, *parsed.too_deep_at));
  std::string reply = invoke_envelope(state, name, &parsed.value);
  // The wipe has to follow the call, because the dispatcher was given a pointer to this same value
  // and would otherwise see emptied texts.
  if (dispatch::carries_secrets(name)) wipe_texts(parsed.value);
  return reply;
}

std::string invoke_message_envelope(dispatch::State& state, PageMessage& message) {
  std::string reply = invoke_envelope(state, message.command, &message.args);
  if (dispatch::carries_secrets(message.command)) wipe_texts(message.args);
  return reply;
}

void wipe_texts(json::Value& value) {
  if (value.is_string()) {
    // get_ref reaches the string stored in the value; get would return a copy and leave the
    // original unwiped.
    keldravine::wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& element : value) wipe_texts(element);
  }
}

Result<PageMessage> parse_page_message(std::string_view text) {
  auto parsed = parse_page_json(text);
  if (!parsed || !parsed->value.is_object()) return fail("malformed message from the page");
  auto& message = parsed->value;
  if (parsed->too_deep_at) {
    const auto kind = message.find("kind");
    const auto command = message.find("command");
    // This path comes before the ordinary checks on kind and command, so it makes its own.
    // Comparing with "invoke" also rejects a kind that is not a string.
    if (kind == message.end() || *kind != "invoke" || command == message.end() || !command->is_string()) {
      return fail("malformed message from the page");
    }
    // The page's arguments sit under "args"; their own keys name the argument.
    auto keys = *parsed->too_deep_at;
    // With {"args":{"terms":[[...]]}} the keys are {"args", "terms"}, and dropping the first
    // leaves `terms` to be named. A path outside "args" names no argument, so it is cleared.
    if (!keys.empty() && keys.front() == "args") {
      keys.erase(keys.begin());
    } else {
      keys.clear();
    }
    return fail(too_deep_text(command->get_ref<const std::string&>(), keys));
  }
  const auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return fail("malformed message from the page");
  const auto& name = kind->get_ref<const std::string&>();

  PageMessage result;
  if (name == "invoke") {
    const auto command = message.find("command");
    if (command == message.end() || !command->is_string()) return fail("malformed message from the page");
    result.operation = PageOperation::invoke;
    result.command = command->get<std::string>();
    // Moved, not copied: a passphrase in the arguments then lives in one place, which
    // invoke_message_envelope wipes.
    if (const auto args = message.find("args"); args != message.end()) result.args = std::move(*args);
    return result;
  }
  if (name == "open" || name == "save") {
    result.operation = name == "open" ? PageOperation::open_dialog : PageOperation::save_dialog;
    // A null is treated as absent and leaves the default {}, since parse_dialog_options refuses
    // anything but an object.
    if (const auto options = message.find("options"); options != message.end() && !options->is_null()) {
      result.options = *options;
    }
    return result;
  }
  if (name == "close") {
    result.operation = PageOperation::close;
    if (const auto dropped = message.find("dropped"); dropped != message.end() && !dropped->is_null()) {
      // A malformed list refuses the whole close message; the close does not go ahead without it.
      result.dropped = KEL_TRY(parse_unsaved_edits(*dropped));
    }
    return result;
  }
  return fail("operation `" + name + "` is not allowed");
}

Result<std::vector<UnsavedEdit>> parse_unsaved_edits(const json::Value& list) {
  if (!list.is_array()) return fail("the unsaved edits must be a list");
  std::vector<UnsavedEdit> edits;
  for (const auto& edit : list) {
    // Anything but an object yields end(), and the test below rules out end() before either
    // iterator is dereferenced.
    const auto what = edit.is_object() ? edit.find("what") : edit.end();
    const auto error = edit.is_object() ? edit.find("error") : edit.end();
    if (!edit.is_object() || what == edit.end() || !what->is_string() || error == edit.end() || !error->is_string()) {
      return fail("an unsaved edit needs a `what` and an `error`");
    }
    edits.push_back({what->get<std::string>(), error->get<std::string>()});
  }
  return edits;
}

Result<DialogOptions> parse_dialog_options(const json::Value& options) {
  if (!options.is_object()) return fail("dialog options must be an object");
  DialogOptions result;
  // An absent or null key leaves the slot unset, which stays distinct from an empty string. Any
  // other type is an error, not a value to convert.
  auto text = [&](std::string_view key, std::optional<std::string>& slot) -> Status {
    const auto found = options.find(key);
    if (found == options.end() || found->is_null()) return {};
    if (!found->is_string()) return fail("dialog option `" + std::string(key) + "` must be a string");
    slot = found->get<std::string>();
    return {};
  };
  KEL_TRY_STATUS(text("title", result.title));
  KEL_TRY_STATUS(text("defaultPath", result.default_path));
  if (const auto multiple = options.find("multiple"); multiple != options.end() && !multiple->is_null()) {
    if (!multiple->is_boolean()) return fail("dialog option `multiple` must be a boolean");
    result.multiple = multiple->get<bool>();
  }
  if (const auto filters = options.find("filters"); filters != options.end() && !filters->is_null()) {
    if (!filters->is_array()) return fail("dialog option `filters` must be a list");
    for (const auto& filter : *filters) {
      const auto name = filter.is_object() ? filter.find("name") : filter.end();
      const auto extensions = filter.is_object() ? filter.find("extensions") : filter.end();
      // One bad filter refuses all the options. An empty extensions list passes and gives a filter
      // without extensions.
      if (!filter.is_object() || name == filter.end() || !name->is_string() || extensions == filter.end() ||
          !extensions->is_array()) {
        return fail("a dialog filter needs a `name` and a list of `extensions`");
      }
      FileFilter entry{name->get<std::string>(), {}};
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) return fail("a dialog filter's extensions must be strings");
        entry.extensions.push_back(extension.get<std::string>());
      }
      result.filters.push_back(std::move(entry));
    }
  }
  return result;
}

std::string dialog_envelope(const std::vector<std::string>& chosen, bool multiple) {
  // Cancelling answers null even when several paths were allowed. Otherwise `multiple` alone
  // decides the form, so a single path chosen in such a dialog is still a list of one.
  if (chosen.empty()) return ok_envelope("null");
  std::string reply;
  if (multiple) {
    reply.push_back('[');
    for (size_t i = 0; i < chosen.size(); ++i) {
      if (i) reply.push_back(',');
      json::append_string(reply, chosen[i]);
    }
    reply.push_back(']');
  } else {
    json::append_string(reply, chosen.front());
  }
  return ok_envelope(reply);
}

bool is_app_uri(std::string_view uri) {
  if (uri.substr(0, kOrigin.size()) != kOrigin) return false;
  const auto rest = uri.substr(kOrigin.size());
  // The origin must end where the prefix does. Without this test a host that merely starts the
  // same way, such as localhostx, would count as the application's page.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The scheme, then a word character, then at least one more character on the same line
// (the shell's usual link scope). Checked by hand: a backtracking regex recurses once per
// character and a long enough link would overflow the stack.
bool is_openable_link(std::string_view uri) {
  std::string_view rest;
  bool known = false;
  for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    if (uri.starts_with(scheme)) {
      rest = uri.substr(scheme.size());
      known = true;
      break;
    }
  }
  // isalnum is undefined for negative values, which a plain char can hold for bytes above 127,
  // hence the cast.
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // "tel:5" fails because one character follows the scheme, and "tel:55" passes. The size test
  // must come before rest[0] and rest[1] are read.
  return known && rest.size() >= 2 && is_word(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
}

}  // namespace keldravine::app
