#pragma once

#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::db {

// The opening sequence after the connection is open: schema batch, tolerant column additions,
// template seed and numbered migrations. A failure stops the opening with the database's text;
// only the failures that mean "already there" are passed over.
Status prepare_schema(Connection& conn);

// The 18 base tables, each CREATE TABLE IF NOT EXISTS, in one batch.
Status create_base_tables(Connection& conn);

// Columns that older files lack, each added with its own ALTER TABLE ... ADD COLUMN.
Status add_late_columns(Connection& conn);

// True for the errors that a repeated step meets when its work is done already: a column or a
// table that exists. Every other failure is real.
bool already_there(std::string_view error_text);

// Runs one schema-changing statement, passing over "already there" failures.
Status execute_tolerant(Connection& conn, std::string_view sql);

}  // namespace keldravine::db
