/*
 * Reads the encryption side's lock count and tells whether it differs from an earlier one.
 */
#include "app/lock_watch.hpp"

#include "encryption/lock_state.hpp"

namespace keldravine::app {

std::uint64_t lock_engagements() { return encryption::lock_engagements(); }

bool lock_engaged_since(std::uint64_t taken) { return encryption::lock_engagements() != taken; }

}  // namespace keldravine::app
