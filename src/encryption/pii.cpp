/*
 * Derives the lists of personal columns from the record catalogue at compile time and applies
 * field encryption to entity JSON and to single stored values. The entity routines share
 * map_personal_strings, which looks up the fields by entity type and works on a copy.
 * seal_if_plain and reseal handle one stored value and answer none when its text should stay.
 * Because the lists come from the catalogue, a change to a kind's personal fields there reaches
 * the lookups here without an edit.
 */
#include "encryption/pii.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "encryption/encryption.hpp"
#include "records/catalogue.hpp"

namespace keldravine::encryption {

namespace {

// The kinds that hold personal fields, in catalogue order.
constexpr std::size_t kPersonalKinds = [] {
  std::size_t count = 0;
  // Counted first because the arrays below need their size as a constant; the condition must match
  // the one that fills kPiiFields, or slots would be left blank or overrun.
  for (const auto& kind : records::kEntityKinds) count += kind.personal.empty() ? 0 : 1;
  return count;
}();

constexpr std::array<PersonalFields, kPersonalKinds> kPiiFields = [] {
  std::array<PersonalFields, kPersonalKinds> out{};
  std::size_t i = 0;
  for (const auto& kind : records::kEntityKinds) {
    if (!kind.personal.empty()) out[i++] = PersonalFields{kind.entity_type, kind.table, kind.personal};
  }
  return out;
}();

// The grantors' snapshots come right after the grantors.
constexpr std::array<PersonalColumns, kPersonalKinds + 1> kPersonalColumns = [] {
  // The extra slot is for the grantor versions table, which has no catalogue kind of its own among
  // kEntityKinds' personal entries and is added by hand after Grantor.
  std::array<PersonalColumns, kPersonalKinds + 1> out{};
  std::size_t i = 0;
  for (const auto& entry : kPiiFields) {
    out[i++] = PersonalColumns{entry.table, entry.fields};
    if (entry.table == records::kind_of<records::Grantor>().table) {
      out[i++] = PersonalColumns{records::kGrantorVersionsTable, records::kGrantorVersionPersonal};
    }
  }
  return out;
}();

template <class Transform>
json::Value map_personal_strings(std::string_view entity_type, const json::Value& entity, Transform&& transform) {
  const auto fields = pii_fields_for(entity_type);
  if (fields.empty() || !entity.is_object()) return entity;
  json::Value copy = entity;
  for (const auto field : fields) {
    // A missing, null or non-string member is skipped, so an entity with only some of its fields
    // passes through; a transform that answers none also leaves the text.
    auto member = copy.find(field);
    if (member == copy.end() || !member->is_string()) continue;
    if (auto changed = transform(member->get_ref<const std::string&>())) *member = std::move(*changed);
  }
  return copy;
}

}  // namespace

const std::span<const PersonalFields> PII_FIELDS{kPiiFields};
const std::span<const PersonalColumns> PERSONAL_COLUMNS{kPersonalColumns};

bool is_personal_column(std::string_view table, std::string_view column) {
  for (const auto& entry : PERSONAL_COLUMNS) {
    if (entry.table != table) continue;
    for (auto field : entry.columns) {
      if (field == column) return true;
    }
  }
  return false;
}

std::span<const std::string_view> pii_fields_for(std::string_view entity_type) {
  for (const auto& entry : kPiiFields) {
    if (entry.entity_type == entity_type) return entry.fields;
  }
  return {};
}

json::Value encrypt_entity_fields(std::string_view entity_type, const json::Value& entity) {
  // Every string, the empty one and one that already looks encrypted included.
  return map_personal_strings(entity_type, entity,
                              [](const std::string& value) { return encrypt_with_stored_key(value); });
}

json::Value decrypt_entity_fields(std::string_view entity_type, const json::Value& entity) {
  return map_personal_strings(entity_type, entity, [](const std::string& value) -> std::optional<std::string> {
    // Values still in clear are returned as they are, which lets plain and encrypted rows be read
    // through the same call.
    if (!is_encrypted_data(value)) return std::nullopt;
    return decrypt_field_with_stored_key(value);
  });
}

std::optional<std::string> seal_if_plain(const std::string& value) {
  // Skipping what already looks encrypted makes a repeated pass harmless: a value sealed the first
  // time is not sealed twice.
  if (value.empty() || is_encrypted_data(value)) return std::nullopt;
  return encrypt_with_stored_key(value);
}

ValueRewrite reseal(std::string_view old_key, std::string_view new_key) {
  return [old_key, new_key](const std::string& value) -> std::optional<std::string> {
    if (!is_encrypted_data(value)) return std::nullopt;
    auto plaintext = decrypt_with_key_hex(old_key, value);
    // A value the old key does not open keeps its stored text, and the caller sees the same none
    // as for a plain value.
    if (!plaintext) return std::nullopt;
    return encrypt_with_key_hex(new_key, *plaintext);
  };
}

}  // namespace keldravine::encryption
