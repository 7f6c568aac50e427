/*
 * Converts single JSON values and single row columns into record members, with the overload chosen
 * at compile time by the member's type. The record templates walk a field table and call these
 * once per field, stopping at the first failed Status. A failed conversion leaves its target as it
 * was, and the error text travels up unchanged. The whole-number flag reader differs: it reports
 * nothing and clears its target instead.
 */
#include "records/fields.hpp"

#include <limits>

namespace keldravine::records::detail {

std::string invalid_type(const json::Value& found, std::string_view expected) {
  return "invalid type: " + json::describe(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) { return "missing field `" + std::string(name) + "`"; }

// Moves the text out of the JSON value, so a member can be read only once. Null is refused here,
// unlike in the optional overload.
Status read_member(json::Value& value, std::string& out) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  out = std::move(value.get_ref<std::string&>());
  return {};
}

Status read_member(json::Value& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  std::string text;
  KEL_TRY_STATUS(read_member(value, text));
  out = std::move(text);
  return {};
}

// Integers are accepted as well as floats, but one beyond 2^53 may be rounded to the nearest
// double. Text such as "12" is refused, not parsed.
Status read_member(json::Value& value, std::optional<double>& out) {
  switch (value.type()) {
    case json::Value::value_t::null: out.reset(); return {};
    case json::Value::value_t::number_float: out = value.get<double>(); return {};
    case json::Value::value_t::number_integer: out = static_cast<double>(value.get<std::int64_t>()); return {};
    case json::Value::value_t::number_unsigned: out = static_cast<double>(value.get<std::uint64_t>()); return {};
    default: return fail(invalid_type(value, "f64"));
  }
}

Status read_member(json::Value& value, std::int32_t& out) {
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  // Must come before the signed branch, because is_number_integer is also true for unsigned
  // values. Read as signed, 18446744073709551615 would become -1 and pass the range check.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(high)) return fail("invalid value: " + json::describe(value) + ", expected i32");
    out = static_cast<std::int32_t>(number);
    return {};
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < low || number > high) return fail("invalid value: " + json::describe(value) + ", expected i32");
    out = static_cast<std::int32_t>(number);
    return {};
  }
  return fail(invalid_type(value, "i32"));
}

Status read_member(json::Value& value, std::optional<bool>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  out = value.get<bool>();
  return {};
}

namespace {

// Passes on the column's error, or moves its value into the member.
template <class T>
Status assign(Result<T> read, T& out) {
  if (!read) return std::unexpected(std::move(read).error());
  out = std::move(*read);
  return {};
}

}  // namespace

Status read_column(const db::Row& row, int index, std::string& out) { return assign(row.text(index), out); }

Status read_column(const db::Row& row, int index, std::optional<std::string>& out) {
  return assign(row.opt_text(index), out);
}

Status read_column(const db::Row& row, int index, std::optional<double>& out) {
  return assign(row.opt_real(index), out);
}

Status read_column(const db::Row& row, int index, bool& out) { return assign(row.flag(index), out); }

Status read_column(const db::Row& row, int index, std::optional<bool>& out) {
  return assign(row.opt_flag(index), out);
}

Status read_column(const db::Row& row, int index, std::int32_t& out) { return assign(row.i32(index), out); }

Status read_column(const db::Row& row, int index, std::optional<std::int32_t>& out) {
  return assign(row.opt_i32(index), out);
}

void read_whole_number_flag(const db::Row& row, int index, std::optional<bool>& out) {
  auto number = row.opt_i32(index);
  // The outer test is for a failed read, the inner one for NULL; both end as absent. A stored 2
  // gives true, 0 gives false.
  if (number && *number) {
    out = **number != 0;
  } else {
    out.reset();
  }
}

}  // namespace keldravine::records::detail

namespace keldravine::records {

Result<std::int32_t> read_whole_number(const json::Value& value) {
  // The member reader needs a mutable value, so it works on a copy. 2147483647 is accepted,
  // 2147483648 is refused.
  json::Value copy = value;
  std::int32_t number = 0;
  KEL_TRY_STATUS(detail::read_member(copy, number));
  return number;
}

}  // namespace keldravine::records
