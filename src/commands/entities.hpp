#pragma once

// The eight kinds of party and property record of a trust, served by one set of commands that
// names the kind by text.

#include <string>
#include <string_view>

#include "db/database.hpp"
#include "base/result.hpp"
#include "records/trust.hpp"
#include "base/json.hpp"

namespace keldravine::commands {

Result<records::EntityResponse> get_entities(db::Database& database, std::string trust_id);
Result<std::string> create_entity(db::Database& database, std::string entity_type, std::string trust_id,
                                  std::string name, json::Value data);
Result<std::string> update_entity(db::Database& database, std::string entity_type, std::string id,
                                  std::string trust_id, json::Value data);
Status delete_entity(db::Database& database, std::string entity_type, std::string id, std::string trust_id);

}  // namespace keldravine::commands
