#pragma once

// Trusts themselves: creation with the default clause configuration, reading, listing, the
// descriptive-field update and the cascading delete.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "base/result.hpp"
#include "records/trust.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

Result<records::Trust> create_trust(db::Database& database, std::string name, std::string trust_type,
                                    std::optional<std::string> state, std::optional<std::string> effective_date);
Result<std::vector<records::Trust>> get_trusts(db::Database& database);
Result<records::Trust> get_trust(db::Database& database, std::string id);
Result<records::Trust> update_trust(db::Database& database, std::string id, std::optional<std::string> name,
                                    std::optional<std::string> trust_type, std::optional<std::string> state,
                                    std::optional<std::string> effective_date, std::optional<bool> is_draft);
Status delete_trust(db::Database& database, std::string id);

using store::TemplateCategory;

// The compact JSON text of a new trust's clause configuration, built from templates listed by
// category and then id.
std::string default_clause_config(const std::vector<TemplateCategory>& templates, std::string_view trust_type);



}  // namespace keldravine::commands
