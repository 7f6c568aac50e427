#pragma once

// Which fields of a trust's people and property are personal data, and the routines that apply
// field encryption to them.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace keldravine::encryption {

struct PersonalFields {
  std::string_view entity_type;
  std::string_view table;
  std::span<const std::string_view> fields;  // in processing order
};

// Per entity type name as the entity commands pass it (matched exactly).
extern const std::span<const PersonalFields> PII_FIELDS;

// The personal fields of a type; empty for a type without any.
std::span<const std::string_view> pii_fields_for(std::string_view entity_type);

// Every table column that holds personal data: PII_FIELDS plus grantor_versions' copies of the
// grantor's fields. The trusts' tax id (trust_settings."tax_id") comes on top.
struct PersonalColumns {
  std::string_view table;
  std::span<const std::string_view> columns;
};
extern const std::span<const PersonalColumns> PERSONAL_COLUMNS;

// Whether the column of the table is one of PERSONAL_COLUMNS.
bool is_personal_column(std::string_view table, std::string_view column);

// Before an entity is written: every personal string member encrypted with the held key (kept in
// clear when none is held). Never fails; the input is not changed.
json::Value encrypt_entity_fields(std::string_view entity_type, const json::Value& entity);

// After an entity is read: every personal string member that looks encrypted and opens with the
// held key decrypted. Never fails.
json::Value decrypt_entity_fields(std::string_view entity_type, const json::Value& entity);

// What becomes of one stored personal value: its new stored text, or none to leave it. The store
// walks every stored value (store/personal_values.hpp) and applies one of these.
using ValueRewrite = std::function<std::optional<std::string>(const std::string& value)>;

// The one-time encryption of values still in clear: a value that is neither empty nor looks
// encrypted, sealed with the held key; none when no key is held.
std::optional<std::string> seal_if_plain(const std::string& value);

// A change of key: a value that looks encrypted and opens under `old_key`, sealed under
// `new_key`; anything else is left. The keys are borrowed and must outlive the rewrite.
ValueRewrite reseal(std::string_view old_key, std::string_view new_key);

}  // namespace keldravine::encryption
