#pragma once

#include <string>

namespace keldravine::commands {

// The page's liveness check.
inline std::string ping() { return "pong"; }

}  // namespace keldravine::commands
