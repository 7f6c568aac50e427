/*
 * Joins strings with a separator between neighbours; an empty list gives an empty string, a single
 * piece no separator.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keldravine {

inline std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) out += separator;
    out += pieces[i];
  }
  return out;
}

}  // namespace keldravine
