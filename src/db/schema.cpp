#include "db/schema.hpp"

namespace keldravine::db {

Status prepare_schema(Connection&) { return {}; }

}  // namespace keldravine::db
