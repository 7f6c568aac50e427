#pragma once

// A trust's clause configuration (the JSON text of its clause list) and the staged copy the
// editor keeps while a change is under way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::store {

// The stored configuration; not_found when the trust has none.
Result<std::string> read_clause_config(db::Connection& conn, std::string_view trust_id);
// Writes the configuration, whether or not the trust had one.
Status upsert_clause_config(db::Connection& conn, std::string_view trust_id, std::string_view clauses);
// The same as a replacing write, as the flush of a staged copy and the backup import do it.
Status replace_clause_config(db::Connection& conn, std::string_view trust_id, std::string_view clauses);

// The newest staged copy; not_found when nothing is staged.
Result<std::string> read_newest_staged(db::Connection& conn, std::string_view trust_id);
Status insert_staged(db::Connection& conn, std::string_view id, std::string_view trust_id, std::string_view clauses,
                     std::string_view created_at);
Status delete_staged(db::Connection& conn, std::string_view trust_id);
// Whether the staging table exists (files from before it may lack it); a failed read counts as no.
bool staging_table_exists(db::Connection& conn);
Result<std::int64_t> count_staged(db::Connection& conn, std::string_view trust_id);

}  // namespace keldravine::store
