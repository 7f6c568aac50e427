#pragma once

// The one JSON writer of the application. nlohmann's value type is used to hold JSON
// (its objects keep members sorted by key, byte-wise), but every byte that leaves the
// process -- replies, backups, exports -- is written here, because the number layout and
// string escaping are part of the interface and differ from nlohmann's dump().

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace keldravine::json {

using Value = nlohmann::json;

// How a double in exponent form writes its exponent: replies use "1e+16", the backup file
// and other files written from values use "1e16"; error texts never use exponent form.
enum class Exponent { signed_plus, bare, never };

struct Style {
  Exponent exponent = Exponent::signed_plus;
};

inline constexpr Style reply_style{Exponent::signed_plus};
inline constexpr Style file_style{Exponent::bare};

// A JSON string with RFC 8259's escapes and no others ("/" and non-ASCII stay as they are).
void append_string(std::string& out, std::string_view text);

// Shortest round-trip digits; integral values keep ".0"; exponent form below 1e-5 and from
// 1e16 on; non-finite values become null.
void append_double(std::string& out, double value, Style style = reply_style);

void append_compact(std::string& out, const Value& value, Style style = reply_style);
std::string dump(const Value& value, Style style = reply_style);

// Two-space indentation, "key": value, empty containers as [] and {}.
std::string dump_pretty(const Value& value, Style style = reply_style);

std::string quote(std::string_view text);

// What a decoder found, worded as the interface's error texts word it:
// null, boolean `true`, integer `5`, floating point `5.5`, string "x", sequence, map.
std::string describe(const Value& value);

// Parses one JSON document; the error text names the problem and where it is.
Result<Value> parse(std::string_view text);

// Appends the members of a record in declared order: {"a":1,"b":"x"}.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_.push_back('{'); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  // Writes the separator and the key; the caller appends the value right after.
  std::string& key(std::string_view name) {
    if (!first_) out_.push_back(',');
    first_ = false;
    append_string(out_, name);
    out_.push_back(':');
    return out_;
  }
  void end() { out_.push_back('}'); }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace keldravine::json
