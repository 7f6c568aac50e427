#include "shell/embedded_frontend.hpp"

#include <cstddef>

// Defined by the assembler table that the build generates from the front end's output.
extern "C" const keldravine::app::EmbeddedFile keldravine_frontend_files[];
extern "C" const std::size_t keldravine_frontend_file_count;

namespace keldravine::shell {

std::span<const app::EmbeddedFile> embedded_frontend() {
  return {keldravine_frontend_files, keldravine_frontend_file_count};
}

}  // namespace keldravine::shell
