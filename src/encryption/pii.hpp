#pragma once

// Which fields of a trust's people and property are personal data, and the routines that apply
// field encryption to them.

#include <span>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"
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

// Encrypts, with the held key, every personal value still stored in clear. Safe to run again
// after a failure: values that look encrypted are passed over. No key held: does nothing.
Status migrate_plaintext_pii(db::Connection& conn);

}  // namespace keldravine::encryption

namespace keldravine::commands {
using encryption::decrypt_entity_fields;
using encryption::encrypt_entity_fields;
using encryption::migrate_plaintext_pii;
}  // namespace keldravine::commands
