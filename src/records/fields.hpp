#pragma once

// Field tables: a record declares its fields once, in order, and every form of it is derived
// from that one list -- the compact text form in field order, the value form (an object with
// sorted keys), reading back from a JSON object or array, the column list of the statement
// that reads its rows and the reader of such a row.
//
// A record opts in with two static members:
//
//   struct Widget {
//     std::string id;
//     std::optional<double> weight;
//     bool operator==(const Widget&) const = default;
//
//     static constexpr std::string_view record_name = "Widget";   // "struct Widget" in errors
//     static constexpr records::Forms forms{.value = true, .read = true};  // optional; text only by default
//     static constexpr auto fields() {
//       return std::tuple{records::field("id", &Widget::id), records::field("weight", &Widget::weight)};
//     }
//   };
//
// The member's type is the field's kind: std::string (required text), std::optional<std::string>,
// std::optional<double>, std::int32_t, std::optional<std::int32_t>, bool, std::optional<bool>,
// std::uint32_t / std::uint64_t (and their optionals), another record (std::optional<R>) or a
// list of records (std::vector<R>). Declare the record in namespace keldravine::records, or add
// `using records::append_json;` to its namespace, so that the dispatcher finds its text form.

#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "base/json.hpp"

namespace keldravine::records {

// Which forms besides the text form a record has.
struct Forms {
  bool value = false;  // to_value
  bool read = false;   // deserialize
};

// How a row reader reads a column.
enum class RowRead {
  // By the field's kind; a value that does not fit fails the row with the database layer's text.
  strict,
  // For an optional flag only: the column is read as a signed 32-bit whole number, non-zero
  // true; a value that cannot be read so leaves the field absent and the row is still read.
  whole_number_flag,
};

template <class R, class M>
struct Field {
  using record_type = R;
  using member_type = M;

  std::string_view name;
  M R::*member;
  // The column expression in the row statement when it is not the field's own name
  // (e.g. `type` for `asset_type`).
  std::string_view column = {};
  RowRead row_read = RowRead::strict;

  constexpr std::string_view column_sql() const { return column.empty() ? name : column; }
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view name, M R::*member, std::string_view column = {},
                            RowRead row_read = RowRead::strict) {
  return Field<R, M>{name, member, column, row_read};
}

template <class T>
concept Record = requires {
  { T::record_name } -> std::convertible_to<std::string_view>;
  T::fields();
};

template <class T>
concept ValueRecord = Record<T> && requires { requires T::forms.value; };

template <class T>
concept ReadableRecord = Record<T> && requires { requires T::forms.read; };

template <Record T>
inline constexpr std::size_t field_count = std::tuple_size_v<decltype(T::fields())>;

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Calls fn(index, field) for every field in declared order.
template <class Tuple, class Fn>
constexpr void for_each_field(const Tuple& fields, Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (fn(std::integral_constant<std::size_t, I>{}, std::get<I>(fields)), ...);
  }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// ----- text form of one value -----

inline void append_field(std::string& out, const std::string& value) { json::append_string(out, value); }
inline void append_field(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void append_field(std::string& out, std::int32_t value) { out += std::to_string(value); }
inline void append_field(std::string& out, std::int64_t value) { out += std::to_string(value); }
inline void append_field(std::string& out, std::uint32_t value) { out += std::to_string(value); }
inline void append_field(std::string& out, std::uint64_t value) { out += std::to_string(value); }
inline void append_field(std::string& out, double value) { json::append_double(out, value, json::reply_style); }
inline void append_field(std::string& out, const json::Value& value) { json::append_compact(out, value); }
template <Record R>
void append_field(std::string& out, const R& record);
template <class T>
void append_field(std::string& out, const std::optional<T>& value);
template <class T>
void append_field(std::string& out, const std::vector<T>& list);

template <class T>
void append_field(std::string& out, const std::optional<T>& value) {
  if (value) {
    append_field(out, *value);
  } else {
    out += "null";
  }
}

template <class T>
void append_field(std::string& out, const std::vector<T>& list) {
  out.push_back('[');
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out.push_back(',');
    append_field(out, list[i]);
  }
  out.push_back(']');
}

// ----- value form of one value -----

inline json::Value to_member(const std::string& value) { return value; }
inline json::Value to_member(bool value) { return value; }
inline json::Value to_member(std::int32_t value) { return value; }
inline json::Value to_member(double value) { return std::isfinite(value) ? json::Value(value) : json::Value(nullptr); }
template <class T>
json::Value to_member(const std::optional<T>& value) {
  return value ? to_member(*value) : json::Value(nullptr);
}

// ----- reading one member back; the texts are the decoder's own -----

Status read_member(json::Value& value, std::string& out);
Status read_member(json::Value& value, std::optional<std::string>& out);
Status read_member(json::Value& value, std::optional<double>& out);
Status read_member(json::Value& value, std::int32_t& out);
Status read_member(json::Value& value, std::optional<bool>& out);

std::string invalid_type(const json::Value& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view name);

// ----- reading one column of a row -----

Status read_column(const db::Row& row, int index, std::string& out);
Status read_column(const db::Row& row, int index, std::optional<std::string>& out);
Status read_column(const db::Row& row, int index, std::optional<double>& out);
Status read_column(const db::Row& row, int index, bool& out);
Status read_column(const db::Row& row, int index, std::optional<bool>& out);
Status read_column(const db::Row& row, int index, std::int32_t& out);
Status read_column(const db::Row& row, int index, std::optional<std::int32_t>& out);
void read_whole_number_flag(const db::Row& row, int index, std::optional<bool>& out);

}  // namespace detail

// Reads a statement that selects some of a record's columns: the row's columns in order into
// the given members, each read by its member's type as the full row reader reads it. The first
// column that does not read ends it with the row reader's text.
template <class R, class... M>
Status read_members(const db::Row& row, R& record, M R::*... members) {
  int index = 0;
  Status status;
  ((status = status ? detail::read_column(row, index++, record.*members) : status), ...);
  return status;
}

// A whole number as a record reads it back from its JSON form: a signed 32-bit integer, or the
// reader's own refusal ("invalid value: integer `3000000000`, expected i32"). Writers check a
// number with it, so that no count is stored that reads back as something else.
Result<std::int32_t> read_whole_number(const json::Value& value);

// The compact text form: every field in declared order, absent values as null.
template <Record T>
void append_json(std::string& out, const T& record) {
  json::ObjectWriter writer(out);
  detail::for_each_field(T::fields(), [&](auto, const auto& f) { detail::append_field(writer.key(f.name), record.*(f.member)); });
  writer.end();
}

template <Record T>
std::string to_json_text(const T& record) {
  std::string out;
  append_json(out, record);
  return out;
}

namespace detail {
template <Record R>
void append_field(std::string& out, const R& record) {
  append_json(out, record);
}
}  // namespace detail

// The text form of a record, a list of them or an optional one, as a reply carries it.
template <class T>
void append_text(std::string& out, const T& value) {
  detail::append_field(out, value);
}

// The value form: an object holding every key (absent and non-finite values as null). Its
// members are kept sorted by key, so written out it no longer follows the field order.
template <ValueRecord T>
json::Value to_value(const T& record) {
  json::Value object = json::Value::object();
  detail::for_each_field(T::fields(), [&](auto, const auto& f) {
    object[std::string(f.name)] = detail::to_member(record.*(f.member));
  });
  return object;
}

// Reads a record back from its value form (an object, by key) or from an array (by position).
// Members are taken in the object's sorted order and the first one that does not convert ends
// the read; missing required fields are then reported in declared order. Text members are
// moved out of `value`.
template <ReadableRecord T>
Result<T> deserialize(json::Value value) {
  constexpr auto fields = T::fields();
  constexpr std::size_t count = field_count<T>;
  const std::string expected = "struct " + std::string(T::record_name);
  T record{};

  if (value.is_object()) {
    std::array<bool, count> seen{};
    for (auto& [key, member] : value.get_ref<json::Value::object_t&>()) {
      Status status;
      detail::for_each_field(fields, [&](auto index, const auto& f) {
        if (key != f.name) return;
        seen[index] = true;
        status = detail::read_member(member, record.*(f.member));
      });
      if (!status) return std::unexpected(std::move(status).error());
    }
    std::optional<std::string> missing;
    detail::for_each_field(fields, [&](auto index, const auto& f) {
      using M = typename std::remove_cvref_t<decltype(f)>::member_type;
      if (!missing && !seen[index] && !detail::IsOptional<M>::value) missing = detail::missing_field(f.name);
    });
    if (missing) return fail(std::move(*missing));
    return record;
  }

  if (value.is_array()) {
    auto& elements = value.get_ref<json::Value::array_t&>();
    std::optional<std::string> error;
    detail::for_each_field(fields, [&](auto index, const auto& f) {
      if (error) return;
      if (index >= elements.size()) {
        error = detail::invalid_length(index, expected + " with " + std::to_string(count) + " elements");
        return;
      }
      if (auto status = detail::read_member(elements[index], record.*(f.member)); !status) error = std::move(status).error();
    });
    if (error) return fail(std::move(*error));
    if (elements.size() > count) return fail(detail::invalid_length(elements.size(), "fewer elements in array"));
    return record;
  }

  return fail(detail::invalid_type(value, expected));
}

// Passes a record through its value form: `change` gets the object and returns the object to
// read back (decrypt-on-read replaces personal texts this way). When the result does not read
// back, the record is kept exactly as it was; the error goes nowhere, as no caller shows it.
template <ReadableRecord T, class Change>
  requires std::invocable<Change, json::Value> &&
           std::convertible_to<std::invoke_result_t<Change, json::Value>, json::Value>
T rebuild_through_value(const T& record, Change&& change) {
  auto rebuilt = deserialize<T>(std::forward<Change>(change)(to_value(record)));
  return rebuilt ? std::move(*rebuilt) : record;
}

// The field names in declared order.
template <Record T>
std::vector<std::string_view> field_names() {
  std::vector<std::string_view> names;
  detail::for_each_field(T::fields(), [&](auto, const auto& f) { names.push_back(f.name); });
  return names;
}

// The column list of the statement that reads rows into the record, in field order:
// "id, trust_id, name, type, ...".
template <Record T>
std::string select_columns() {
  std::string columns;
  detail::for_each_field(T::fields(), [&](auto index, const auto& f) {
    if (index) columns += ", ";
    columns += f.column_sql();
  });
  return columns;
}

// Reads a row of a statement whose columns are select_columns<T>(): column i fills field i.
// A NULL in a required field, a value of another storage class, text that is not UTF-8 or a
// whole number out of range fails the row with the database layer's text.
template <Record T>
Result<T> read_row(const db::Row& row) {
  T record{};
  Status status;
  detail::for_each_field(T::fields(), [&](auto index, const auto& f) {
    if (!status) return;
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    if (f.row_read == RowRead::whole_number_flag) {
      if constexpr (std::same_as<M, std::optional<bool>>) {
        detail::read_whole_number_flag(row, static_cast<int>(index), record.*(f.member));
      }
      return;
    }
    status = detail::read_column(row, static_cast<int>(index), record.*(f.member));
  });
  if (!status) return std::unexpected(std::move(status).error());
  return record;
}

}  // namespace keldravine::records
