#include "base/io_error.hpp"

#include <cstring>

namespace keldravine {

std::string io_error_text(int error_number) {
  char buffer[256];
  // The GNU form returns a pointer that may or may not be the buffer.
  const char* description = ::strerror_r(error_number, buffer, sizeof buffer);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace keldravine
