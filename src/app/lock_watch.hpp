#pragma once

// What the window holds open for an unlocked user from one call to the next -- its native file
// dialogs -- must not outlive a lock: a dialog left on screen at the lock would hand its answer,
// and with it a file of personal values, to whoever answers it afterwards.

#include <cstdint>

namespace keldravine::app {

// How often the lock has engaged in this process, whichever way (the lock command, a lockout).
// A dialog takes it when it opens.
std::uint64_t lock_engagements();

// Whether a lock has engaged since the count was `taken`.
bool lock_engaged_since(std::uint64_t taken);

}  // namespace keldravine::app
