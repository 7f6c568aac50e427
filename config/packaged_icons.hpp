#pragma once

#include <span>

#include "app/assets.hpp"

namespace keldravine::packaging {

// The desktop's icons of the application as the build drew them, by their path in an icon theme
// ("32x32/apps/keldravine.png"), PNG bytes.
std::span<const app::EmbeddedFile> packaged_icons();

}  // namespace keldravine::packaging
