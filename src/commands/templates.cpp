/*
 * Reads the clause template library, keeping the database locked until the read has finished.
 */
#include "commands/templates.hpp"

#include "store/templates.hpp"

namespace keldravine::commands {


Result<std::vector<json::Value>> get_templates(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  return store::read_templates(*held);
}

}  // namespace keldravine::commands
