#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace keldravine::utf8 {

// Describes the first invalid UTF-8 sequence ("invalid utf-8 sequence of 1 bytes from index 3",
// "incomplete utf-8 byte sequence from index 3"), or nothing when the bytes are valid.
std::optional<std::string> first_problem(std::string_view bytes);

inline bool is_valid(std::string_view bytes) { return !first_problem(bytes).has_value(); }

// The text without leading and trailing characters of Unicode's White_Space property.
std::string_view trim_white_space(std::string_view text);

}  // namespace keldravine::utf8
