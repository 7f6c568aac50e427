#pragma once

// Whether the terms and certificate exports show personal values in full. The page sets it
// before each export; nothing resets it.

#include <atomic>

namespace keldravine::commands {

inline std::atomic<bool> EXPORT_REVEAL{false};

// Read once per export call.
inline bool export_reveal() { return EXPORT_REVEAL.load(std::memory_order_seq_cst); }

// The command: stores the flag and logs the switch.
void set_export_reveal(bool reveal);

}  // namespace keldravine::commands
