#pragma once

#include <string>

namespace keldravine {

// The display text of an operating-system error: its description, then " (os error N)",
// e.g. "No such file or directory (os error 2)".
std::string io_error_text(int error_number);

}  // namespace keldravine
