#pragma once

// Whether the terms and certificate exports show personal values in full. The page sets it
// before each export; nothing resets it.

#include "services/export_reveal.hpp"

namespace keldravine::commands {

using services::EXPORT_REVEAL;
using services::export_reveal;

// The command: stores the flag and logs the switch.
void set_export_reveal(bool reveal);

}  // namespace keldravine::commands
