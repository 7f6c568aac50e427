#pragma once

#include <span>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::db {

// The version a file is at once every migration has run.
inline constexpr int kSchemaVersion = 11;

struct Migration {
  int version;
  std::string_view description;  // stored in schema_version exactly
  Status (*apply)(Connection&);
};

// Migrations 2 to 10 in the order they run.
std::span<const Migration> migrations();

// The highest recorded version; 0 when the table is empty or cannot be read.
int current_schema_version(Connection& conn);

// Applies every migration above the current version, each followed by its schema_version row.
// A migration that fails stops the run with its error and is not recorded.
Status run_migrations(Connection& conn);

}  // namespace keldravine::db
