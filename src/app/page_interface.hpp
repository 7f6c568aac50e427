#pragma once

// The page's command interface, written as TypeScript from the command table and the records'
// field tables: one typed function per command (its name, argument keys and kinds, reply type)
// and one interface per record a reply carries. The page calls commands only through these, so
// a renamed argument, a changed reply or a new column fails the page's type check.
//
// Replies whose type the tables cannot give -- JSON text inside a string, and values built as
// plain JSON -- are named in `reply_overrides()`, each with its TypeScript type and, for JSON
// text, the function of frontend/src/api/replies.ts that parses it.

#include <span>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "base/result.hpp"
#include "records/shape.hpp"

namespace keldravine::app {

// Where the output is checked in, relative to the source tree.
inline constexpr std::string_view kPageInterfacePath = "frontend/src/api/commands.ts";

struct ReplyOverride {
  std::string_view command;
  std::string_view type;    // TypeScript, from commands.ts or replies.ts
  std::string_view parse;   // empty: the reply is that value itself; else parses the reply's text
};

std::span<const ReplyOverride> reply_overrides();

// Records that only travel inside JSON text, named by the overrides' types.
std::span<const records::Shape* const> records_in_text();

// The whole file for a table of arms. Fails on an override of no command, an override that
// parses a reply that is not text, or two different records of one name.
Result<std::string> page_interface_text(std::span<const dispatch::Arm> arms,
                                        std::span<const ReplyOverride> overrides,
                                        std::span<const records::Shape* const> extra_records);

// The file for the real command table.
Result<std::string> page_interface_text();

}  // namespace keldravine::app
