#pragma once

// The terms regeneration lives in commands/trusts_support.hpp; this name stays for callers of the
// command library.

#include "commands/trusts_support.hpp"

namespace keldravine::commands {
using detail::regenerate_terms_after_entity_change;
}  // namespace keldravine::commands
