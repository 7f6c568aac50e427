#pragma once

// Whether the terms and certificate exports show personal values in full. The page sets it
// before each export (commands/export_reveal.hpp); nothing resets it.

#include <atomic>

namespace keldravine::services {

inline std::atomic<bool> EXPORT_REVEAL{false};

// Read once per export call.
inline bool export_reveal() { return EXPORT_REVEAL.load(std::memory_order_seq_cst); }

}  // namespace keldravine::services
