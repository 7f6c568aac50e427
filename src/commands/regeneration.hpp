#pragma once

// The terms regeneration lives in services/regeneration.hpp; this name stays for callers of the
// command library.

#include "services/regeneration.hpp"

namespace keldravine::commands {
using services::regenerate_terms_after_entity_change;
}  // namespace keldravine::commands
