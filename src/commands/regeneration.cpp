#include "commands/regeneration.hpp"

namespace keldravine::commands {

Status regenerate_terms_after_entity_change(db::Connection&, std::string_view) { return {}; }

}  // namespace keldravine::commands
