#pragma once

#include <span>

#include "app/assets.hpp"

namespace keldravine::shell {

// The page's files as the build embedded them into this executable.
std::span<const app::EmbeddedFile> embedded_frontend();

}  // namespace keldravine::shell
