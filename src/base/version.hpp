#pragma once

// The application's version. It is written once, as the project version in CMakeLists.txt, and
// reaches the code from there; the packaged identity and the backup's "app_version" both read it.

#include <string_view>

namespace keldravine {

inline constexpr std::string_view kAppVersion = KELDRAVINE_VERSION;

}  // namespace keldravine
