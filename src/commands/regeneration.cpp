/*
 * Passes the caller's connection and trust id to check_and_regenerate and returns its status
 * unchanged.
 */
#include "commands/regeneration.hpp"

#include "commands/terms.hpp"

namespace keldravine::commands {

Status regenerate_terms_after_entity_change(db::Connection& conn, std::string_view trust_id) {
  return check_and_regenerate(conn, trust_id);
}

}  // namespace keldravine::commands
