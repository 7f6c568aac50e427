// The one table of commands the page can call. Each group keeps its rows together.

#include "commands/ping.hpp"
#include "lib/dispatcher.hpp"

namespace keldravine::dispatch {

using namespace kind;

std::span<const Arm> command_table() {
  static const std::vector<Arm> table = [] {
    std::vector<Arm> arms;

    // ---- liveness ----
    arms.push_back(without_db("ping", [] { return commands::ping(); }));

    // ---- lock, security and settings ----

    // ---- trusts, parties and grantor versions ----

    // ---- terms and clause configurations ----

    // ---- amendments and stored terms versions ----

    // ---- documents, certificates and transfer wording ----

    // ---- backup and restore ----

    return arms;
  }();
  return table;
}

}  // namespace keldravine::dispatch
