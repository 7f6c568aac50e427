#pragma once

// The clause templates, as the page lists them and as the transfer wording reads one.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "base/json.hpp"

namespace keldravine::store {

// Every template as an object of its columns; a row that does not read fails the list.
Result<std::vector<json::Value>> read_templates(db::Connection& conn);

// A template's default terms; none when the column is NULL, the read's error when there is no row.
Result<std::optional<std::string>> read_template_terms(db::Connection& conn, std::string_view template_id);

}  // namespace keldravine::store
