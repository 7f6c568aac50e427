#pragma once

// What the page may ask of the application, whichever transport carries it: the window's
// script message handler or scripts/bridge. A message is JSON text
//   {"kind": "invoke", "command": NAME, "args": {...}}
//   {"kind": "open" | "save", "options": {...}}
//   {"kind": "close", "dropped": [{"what": TEXT, "error": TEXT}, ...]}  (the window only)
// and every answer is an envelope {"ok": <reply>} or {"error": "<text>"}.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatcher.hpp"
#include "base/result.hpp"
#include "base/json.hpp"

namespace keldravine::app {

// The page is served from this origin; nothing else may use the bridge.
inline constexpr std::string_view kScheme = "keldravine";
inline constexpr std::string_view kOrigin = "keldravine://localhost";

std::string ok_envelope(std::string_view reply_json);
std::string error_envelope(std::string_view text);

// Runs one command call; a name that matches nothing answers "Command {} not found".
// `args` null: the call carried raw bytes.
std::string invoke_envelope(dispatch::State& state, std::string_view name, const json::Value* args);

// JSON from the page nests at most this deep. Deeper text would only serve to overflow the stack
// of whatever walks the value (copying it, writing it).
inline constexpr int kMaxNesting = 512;

struct PageJson {
  json::Value value;
  // Set when a part nested deeper than kMaxNesting was found (and left out of `value`): the keys
  // on the way to it, outermost first, an empty text for a list's level.
  std::optional<std::vector<std::string>> too_deep_at;
};

// Parses JSON text from the page without ever holding more than kMaxNesting levels.
Result<PageJson> parse_page_json(std::string_view text);

// A call as the test bridge carries it: the body is the arguments' JSON text, and a blank body
// counts as {}. A body that is not JSON is refused with the reader's text, and nothing runs: as
// raw bytes it would still run every command that takes no arguments.
Result<std::string> invoke_body_envelope(dispatch::State& state, std::string_view name, std::string_view body);

enum class PageOperation { invoke, open_dialog, save_dialog, close };

// A save the page could not make: what it was ("the trust document") and the command's text.
struct UnsavedEdit {
  std::string what;
  std::string error;
};

struct PageMessage {
  PageOperation operation = PageOperation::invoke;
  std::string command;
  json::Value args = json::Value::object();
  json::Value options = json::Value::object();
  // The close: the saves the user chose to close without.
  std::vector<UnsavedEdit> dropped;
};

// The page's list of saves it could not make, as its close answers it and its "close" message
// carries it. Anything that is not such a list is refused.
Result<std::vector<UnsavedEdit>> parse_unsaved_edits(const json::Value& list);

// Reads one message; an operation outside the window's grant is refused with an error and
// nothing runs.
Result<PageMessage> parse_page_message(std::string_view text);

// Runs the message's command call (as invoke_envelope), then wipes the texts of its arguments
// when the command takes a passphrase or a recovery code.
std::string invoke_message_envelope(dispatch::State& state, PageMessage& message);

// Overwrites every text inside a parsed value (object keys excepted) and empties it.
void wipe_texts(json::Value& value);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots
};

struct DialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
};

Result<DialogOptions> parse_dialog_options(const json::Value& options);

// The reply of a dialog: the chosen path, the chosen paths when several were allowed, or null
// when the user cancelled.
std::string dialog_envelope(const std::vector<std::string>& chosen, bool multiple);

// Whether a URI belongs to the application's own page.
bool is_app_uri(std::string_view uri);

// Whether a link may be handed to the desktop's default handler: web, mailto and tel addresses.
bool is_openable_link(std::string_view uri);

}  // namespace keldravine::app
