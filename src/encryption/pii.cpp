#include "encryption/pii.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "encryption/personal_data.hpp"

namespace keldravine::encryption {

namespace {

using namespace std::string_view_literals;

constexpr std::array kBeneficiaryFields{"date_of_birth"sv, "address"sv, "city"sv, "state"sv,
                                        "zip"sv,           "email"sv,   "phone"sv};
constexpr std::array kTrusteeFields{"date_of_birth"sv, "address"sv, "city"sv,  "state"sv,
                                    "zip"sv,           "email"sv,   "phone"sv, "compensation"sv};
constexpr std::array kGrantorFields{"address"sv, "city"sv, "state"sv, "zip"sv, "email"sv, "phone"sv};
constexpr std::array kRepresentativeFields{"phone"sv, "email"sv, "address"sv,  "city"sv,
                                           "state"sv, "zip"sv,   "authority"sv};
constexpr std::array kTrustProtectorFields{"phone"sv, "email"sv, "address"sv, "city"sv, "state"sv, "zip"sv};
constexpr std::array kAssetFields{"account_number"sv, "address"sv, "city"sv, "state"sv, "zip"sv};

const std::array<PersonalFields, 6> kPiiFields{{
    {"beneficiary", "beneficiaries", kBeneficiaryFields},
    {"trustee", "trustees", kTrusteeFields},
    {"grantor", "grantors", kGrantorFields},
    {"representative", "representatives", kRepresentativeFields},
    {"trust_protector", "trust_protectors", kTrustProtectorFields},
    {"asset", "assets", kAssetFields},
}};

const std::array<PersonalColumns, 7> kPersonalColumns{{
    {"beneficiaries", kBeneficiaryFields},
    {"trustees", kTrusteeFields},
    {"grantors", kGrantorFields},
    {"grantor_versions", kGrantorFields},  // a snapshot copies the grantor's values as stored
    {"representatives", kRepresentativeFields},
    {"trust_protectors", kTrustProtectorFields},
    {"assets", kAssetFields},
}};

template <class Transform>
json::Value map_personal_strings(std::string_view entity_type, const json::Value& entity, Transform&& transform) {
  const auto fields = pii_fields_for(entity_type);
  if (fields.empty() || !entity.is_object()) return entity;
  json::Value copy = entity;
  for (const auto field : fields) {
    auto member = copy.find(field);
    if (member == copy.end() || !member->is_string()) continue;
    if (auto changed = transform(member->get_ref<const std::string&>())) *member = std::move(*changed);
  }
  return copy;
}

}  // namespace

const std::span<const PersonalFields> PII_FIELDS{kPiiFields};
const std::span<const PersonalColumns> PERSONAL_COLUMNS{kPersonalColumns};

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
    if (!is_encrypted_data(value)) return std::nullopt;
    return decrypt_field_with_stored_key(value);
  });
}

Status migrate_plaintext_pii(db::Connection& conn) {
  if (!is_unlocked()) return {};
  const ValueRewrite encrypt_plain = [](const std::string& value) -> std::optional<std::string> {
    if (value.empty() || is_encrypted_data(value)) return std::nullopt;
    return encrypt_with_stored_key(value);
  };
  return rewrite_personal_values(conn, encrypt_plain);
}

}  // namespace keldravine::encryption
