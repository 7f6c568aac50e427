#pragma once

// The shape of a value as its JSON text form carries it: text, number, flag, any JSON, null, an
// optional or a list of another shape, or a record with its fields in declared order. It is read
// off the C++ types and the records' field tables, so whatever describes the replies to someone
// else (the page's generated interface) cannot drift from what the JSON writer writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.hpp"
#include "base/secret.hpp"
#include "records/fields.hpp"

namespace keldravine::records {

struct Shape;

struct FieldShape {
  std::string_view name;
  const Shape* shape;
};

struct Shape {
  enum class Kind { text, number, flag, any, none, optional, list, record };
  Kind kind;
  const Shape* element = nullptr;       // optional, list
  std::string_view record_name = {};    // record
  std::span<const FieldShape> fields;   // record
};

template <class T>
struct ShapeOf;  // no shape for a type the JSON writer does not write

template <>
struct ShapeOf<std::string> {
  static constexpr Shape value{Shape::Kind::text};
};
// A passphrase or a code arrives as text.
template <>
struct ShapeOf<Secret> {
  static constexpr Shape value{Shape::Kind::text};
};
template <>
struct ShapeOf<bool> {
  static constexpr Shape value{Shape::Kind::flag};
};
template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
struct ShapeOf<T> {
  static constexpr Shape value{Shape::Kind::number};
};
template <>
struct ShapeOf<json::Value> {
  static constexpr Shape value{Shape::Kind::any};
};
template <>
struct ShapeOf<void> {
  static constexpr Shape value{Shape::Kind::none};
};
template <class T>
struct ShapeOf<std::optional<T>> {
  static constexpr Shape value{Shape::Kind::optional, &ShapeOf<T>::value};
};
template <class T>
struct ShapeOf<std::vector<T>> {
  static constexpr Shape value{Shape::Kind::list, &ShapeOf<T>::value};
};
template <Record R>
struct ShapeOf<R> {
  static constexpr auto fields = [] {
    std::array<FieldShape, field_count<R>> out{};
    detail::for_each_field(R::fields(), [&](auto index, const auto& f) {
      using M = typename std::remove_cvref_t<decltype(f)>::member_type;
      out[index] = FieldShape{f.name, &ShapeOf<M>::value};
    });
    return out;
  }();
  static constexpr Shape value{Shape::Kind::record, nullptr, R::record_name, fields};
};

template <class T>
constexpr const Shape& shape_of() {
  return ShapeOf<std::remove_cvref_t<T>>::value;
}

}  // namespace keldravine::records
