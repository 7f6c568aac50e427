#include "packaged_icons.hpp"

#include <cstddef>

// Defined by the assembler table that config/CMakeLists.txt generates.
extern "C" const keldravine::app::EmbeddedFile keldravine_icon_files[];
extern "C" const std::size_t keldravine_icon_file_count;

namespace keldravine::packaging {

std::span<const app::EmbeddedFile> packaged_icons() { return {keldravine_icon_files, keldravine_icon_file_count}; }

}  // namespace keldravine::packaging
