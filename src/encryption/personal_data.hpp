#pragma once

// Walks every stored personal value (the columns of PERSONAL_COLUMNS and each trust's tax id) and
// rewrites the ones a function changes: the one-time encryption of plain values and the
// re-encryption under a new key share it.

#include <functional>
#include <optional>
#include <string>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::encryption {

// The new stored text of a non-NULL value, or none to leave it.
using ValueRewrite = std::function<std::optional<std::string>(const std::string& value)>;

// Table by table, reads all rows first, then issues one UPDATE per row that changed. A row whose
// values are not text or NULL is passed over. The first failing statement ends the walk with its
// text; nothing is rolled back here.
Status rewrite_personal_values(db::Connection& conn, const ValueRewrite& rewrite);

// Whether any stored personal value looks encrypted.
Result<bool> any_personal_value_encrypted(db::Connection& conn);

// Every value that looks encrypted and opens under `old_key` sealed again under `new_key`.
Status reencrypt_personal_values(db::Connection& conn, std::string_view old_key, std::string_view new_key);

}  // namespace keldravine::encryption
