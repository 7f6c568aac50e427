/*
 * Turns JSON values into text, compact or indented, and parses text back into values with errors
 * that point at a line and column. The writers append to a caller's string and recurse through
 * arrays and objects; the indented one hands scalars to the compact one, so both spell strings and
 * numbers alike. Style travels down the recursion and affects only how floating-point numbers are
 * laid out. Parsing catches the JSON library's exceptions and returns them as failed results.
 */
#include "base/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace keldravine::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// The caller has already indented the spot where the value starts, so this indents only the inner
// lines, at depth + 1, and the closing bracket, at depth. Nothing follows the closing bracket,
// which lets a nested value take a comma directly after it.
void append_pretty(std::string& out, const Value& value, Style style, int depth) {
  auto indent = [&](int level) { out.append(static_cast<size_t>(level) * 2, ' '); };
  if (value.is_object()) {
    // Without this case an empty object would be spread over several lines with a blank one
    // inside.
    if (value.empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ",\n";
      first = false;
      indent(depth + 1);
      append_string(out, key);
      out += ": ";
      append_pretty(out, member, style, depth + 1);
    }
    out.push_back('\n');
    indent(depth);
    out.push_back('}');
  } else if (value.is_array()) {
    if (value.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ",\n";
      first = false;
      indent(depth + 1);
      append_pretty(out, element, style, depth + 1);
    }
    out.push_back('\n');
    indent(depth);
    out.push_back(']');
  } else {
    append_compact(out, value, style);
  }
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  // Runs that need no escape are copied whole; replies are mostly such runs.
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The cast to unsigned matters here: as a negative char, a UTF-8 byte of 0x80 or above would
    // compare below 0x20 and be escaped. Such bytes are copied unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run_start, i - run_start);
    // The next run starts after the escaped byte. For a"b the quote at index 1 flushes "a", and
    // the final append after the loop adds "b".
    run_start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xf]);
    }
  }
  out.append(text, run_start, text.size() - run_start);
  out.push_back('"');
}

void append_double(std::string& out, double value, Style style) {
  // JSON has no spelling for infinity or NaN.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Shortest digits in scientific form, e.g. "1.5e-07", then laid out by our rules.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<size_t>(end - buffer));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  auto e_pos = sci.find('e');
  std::string digits;
  // Dropping the point leaves bare digits whose first one has the weight 10^exponent: "1.5e-07"
  // gives digits "15" and exponent -7.
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  // from_chars rejects a leading plus sign, so it is stepped over; a minus sign is read as part of
  // the number.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (negative) out.push_back('-');
  const int count = static_cast<int>(digits.size());
  // Positional form covers exponents -5 to 15, or all of them under Exponent::never. Thus 1e-5 is
  // written 0.00001 and 1e15 is written 1000000000000000.0, while 1.5e-7 goes on to the exponent
  // form below.
  if (style.exponent == Exponent::never || (exponent >= -5 && exponent <= 15)) {
    if (exponent >= 0) {
      const int integral = exponent + 1;
      // With no digits left for a fraction, zeros fill up to the units place and ".0" keeps the
      // number recognizable as a float: 1200 has digits "12" and four integral places, giving
      // 1200.0. For 12.5, digits "125" split after two places instead.
      if (count <= integral) {
        out += digits;
        out.append(static_cast<size_t>(integral - count), '0');
        out += ".0";
      } else {
        out.append(digits, 0, static_cast<size_t>(integral));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(integral));
      }
    } else {
      out += "0.";
      // The first digit stands -exponent places after the point, so one zero fewer precedes it:
      // 0.0015 has exponent -3 and gets two zeros.
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  out.push_back(digits[0]);
  if (count > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  // A positive exponent carries its sign only under signed_plus, so 1e16 comes out as 1e+16 there
  // and as 1e16 otherwise.
  if (exponent < 0) {
    out.push_back('-');
  } else if (style.exponent == Exponent::signed_plus) {
    out.push_back('+');
  }
  out += std::to_string(exponent < 0 ? -exponent : exponent);
}

void append_compact(std::string& out, const Value& value, Style style) {
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded: out += "null"; break;
    case Value::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Value::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    // Unsigned values have their own case because those above the signed 64-bit maximum, such as
    // 18446744073709551615, would turn negative if read as int64.
    case Value::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Value::value_t::number_float: append_double(out, value.get<double>(), style); break;
    case Value::value_t::string: append_string(out, value.get_ref<const std::string&>()); break;
    case Value::value_t::binary: out += "null"; break;
    case Value::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        append_compact(out, element, style);
      }
      out.push_back(']');
      break;
    }
    case Value::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, key);
        out.push_back(':');
        append_compact(out, member, style);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string dump(const Value& value, Style style) {
  std::string out;
  append_compact(out, value, style);
  return out;
}

std::string dump_pretty(const Value& value, Style style) {
  std::string out;
  append_pretty(out, value, style, 0);
  return out;
}

std::string quote(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

// Names a value's kind for error texts. Scalars also show their content, while arrays, objects and
// binary data give only the kind, which keeps the message short however large they are.
std::string describe(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded: return "null";
    case Value::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Value::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Value::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Value::value_t::number_float: {
      // Positional, as the error texts have always shown a float: 1e16 reads 10000000000000000.0.
      std::string text = "floating point `";
      append_double(text, value.get<double>(), Style{Exponent::never});
      return text + "`";
    }
    case Value::value_t::string: return "string " + quote(value.get_ref<const std::string&>());
    case Value::value_t::array: return "sequence";
    case Value::value_t::object: return "map";
    case Value::value_t::binary: return "byte array";
  }
  return "unknown";
}

namespace {

// Line and column (both from 1) of the byte at `offset`.
std::string position_text(std::string_view text, size_t offset) {
  size_t line = 1, column = 0;
  const size_t stop = std::min(offset, text.size());
  for (size_t i = 0; i < stop; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  if (stop < text.size() || text.empty()) ++column;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Where a number token stands outside every string literal, or npos.
size_t find_number_token(std::string_view text, std::string_view token) {
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (text.substr(i, token.size()) == token) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

Result<Value> parse(std::string_view text) {
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const Value::parse_error& error) {
    // Position as line and column of the byte where the reader stopped.
    std::string what = error.what();
    // nlohmann words its errors "[json.exception.parse_error.101] parse error at line 1, column 2: ...";
    // keep only the reason.
    if (auto pos = what.find(": "); pos != std::string::npos) what = what.substr(pos + 2);
    // The cut-off tail would quote a piece of the input in the message.
    if (auto pos = what.find("; last read"); pos != std::string::npos) what = what.substr(0, pos);
    // The library counts bytes from 1, with 0 for no position, while position_text takes an offset
    // from 0.
    return fail(what + position_text(text, error.byte == 0 ? 0 : error.byte - 1));
  } catch (const Value::out_of_range& error) {
    // A number too large for a double ("1e400"). Text from the page, a stored configuration or a
    // backup may hold one; it is bad input, never a reason to unwind through a command.
    std::string what = error.what();
    size_t at = std::string_view::npos;
    if (auto open = what.find('\''), close = what.rfind('\''); open != std::string::npos && close > open) {
      const std::string token = what.substr(open + 1, close - open - 1);
      if (auto start = find_number_token(text, token); start != std::string_view::npos) at = start + token.size() - 1;
    }
    return fail("number out of range" + (at == std::string_view::npos ? std::string() : position_text(text, at)));
  } catch (const Value::exception& error) {
    // Handlers are tried in order, so this base class must come last or it would take the two
    // cases above.
    return fail(error.what());
  }
}

}  // namespace keldravine::json
