/*
 * Sets the process-wide flag that the file exports read when they run.
 */
#include "commands/export_reveal.hpp"

#include "base/logging.hpp"

namespace keldravine::commands {

void set_export_reveal(bool reveal) {
  EXPORT_REVEAL.store(reveal, std::memory_order_seq_cst);
  logging::info(logging::kCommands, "Export reveal set to: {}", reveal);
}

}  // namespace keldravine::commands
