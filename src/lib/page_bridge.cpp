/*
 * Translates between the page's JSON messages and the application. An incoming text goes through
 * parse_page_message, which sorts it into a command call or a file dialog; invoke_envelope then
 * runs a command, while parse_dialog_options and dialog_envelope serve the two ends of a dialog.
 * Replies take one of two shapes, an object with `ok` or one with `error`. Two further checks
 * decide whether an address belongs to the application or may be opened as a link.
 */
#include "lib/page_bridge.hpp"

#include <cctype>

namespace keldravine::app {

// `reply_json` is spliced in unescaped, so it must already be complete JSON: `null` gives
// {"ok":null}. Plain text has to go through json::append_string first.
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
  // An empty reply means no command has this name; a command that ran and failed comes back as a
  // reply with `ok` false and its error text as payload.
  if (!reply) return error_envelope(dispatch::not_found_text(name));
  return reply->ok ? ok_envelope(reply->payload) : error_envelope(reply->payload);
}

Result<PageMessage> parse_page_message(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return fail("malformed message from the page");
  const auto& message = *parsed;
  const auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return fail("malformed message from the page");
  // Refers into `parsed`, which lives until the function returns.
  const auto& name = kind->get_ref<const std::string&>();

  PageMessage result;
  if (name == "invoke") {
    const auto command = message.find("command");
    if (command == message.end() || !command->is_string()) return fail("malformed message from the page");
    result.operation = PageOperation::invoke;
    result.command = command->get<std::string>();
    // Arguments are copied whatever their type, null included; `options` below treats null as
    // absent.
    if (const auto args = message.find("args"); args != message.end()) result.args = *args;
    return result;
  }
  if (name == "open" || name == "save") {
    result.operation = name == "open" ? PageOperation::open_dialog : PageOperation::save_dialog;
    if (const auto options = message.find("options"); options != message.end() && !options->is_null()) {
      result.options = *options;
    }
    return result;
  }
  return fail("operation `" + name + "` is not allowed");
}

Result<DialogOptions> parse_dialog_options(const json::Value& options) {
  if (!options.is_object()) return fail("dialog options must be an object");
  DialogOptions result;
  // Absent and null both leave the slot unset; only a value of another type is an error.
  auto text = [&](std::string_view key, std::optional<std::string>& slot) -> Status {
    const auto found = options.find(key);
    if (found == options.end() || found->is_null()) return {};
    if (!found->is_string()) return fail("dialog option `" + std::string(key) + "` must be a string");
    slot = found->get<std::string>();
    return {};
  };
  // The macro returns from parse_dialog_options at the first error, so a bad title is reported
  // before a bad defaultPath.
  KEL_TRY_STATUS(text("title", result.title));
  KEL_TRY_STATUS(text("defaultPath", result.default_path));
  if (const auto multiple = options.find("multiple"); multiple != options.end() && !multiple->is_null()) {
    if (!multiple->is_boolean()) return fail("dialog option `multiple` must be a boolean");
    result.multiple = multiple->get<bool>();
  }
  if (const auto filters = options.find("filters"); filters != options.end() && !filters->is_null()) {
    if (!filters->is_array()) return fail("dialog option `filters` must be a list");
    for (const auto& filter : *filters) {
      // The lookups run only on an object; for anything else the end iterator stands in and the
      // check below refuses the filter.
      const auto name = filter.is_object() ? filter.find("name") : filter.end();
      const auto extensions = filter.is_object() ? filter.find("extensions") : filter.end();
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
  // No choice is answered with null even when `multiple` is set, so the page never receives an
  // empty list.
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
    // Without `multiple` the reply is a bare string, and paths after the first are ignored.
    json::append_string(reply, chosen.front());
  }
  return ok_envelope(reply);
}

bool is_app_uri(std::string_view uri) {
  if (uri.substr(0, kOrigin.size()) != kOrigin) return false;
  const auto rest = uri.substr(kOrigin.size());
  // The character after the origin must end it. Without this test an address that merely begins
  // with the origin's text, such as the origin followed by `.example`, would pass.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The scheme, then a word character, then at least one more character on the same line
// (the shell's usual link scope). Checked by hand: a backtracking regex recurses once per
// character and a long enough link would overflow the stack.
bool is_openable_link(std::string_view uri) {
  std::string_view rest;
  bool known = false;
  // The comparison is case-sensitive, and no scheme here is a prefix of another, so their order
  // does not matter.
  for (std::string_view scheme : {"mailto:", "tel:", "http://", "https://"}) {
    if (uri.starts_with(scheme)) {
      rest = uri.substr(scheme.size());
      known = true;
      break;
    }
  }
  // The cast is needed because isalnum is undefined for negative values, which bytes above 127 can
  // be where char is signed.
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  return known && rest.size() >= 2 && is_word(rest[0]) && rest[1] != '\n' && rest[1] != '\r';
}

}  // namespace keldravine::app
