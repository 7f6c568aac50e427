#pragma once

// The trust as the commands hand it around, and the listing of everything recorded about one
// trust.

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/entities.hpp"
#include "records/fields.hpp"

namespace keldravine::records {

struct Trust {
  std::string id;
  std::string name;
  std::string type;
  OptText state;
  std::string created_at;
  std::string updated_at;
  OptText established_date;
  OptText effective_date;
  OptText terms;
  bool is_draft = false;
  bool is_encrypted = false;
  // JSON text of an object (auto_regenerate, tax_id); carried as one string, never nested.
  OptText trust_settings;
  // The column came with a migration; rows are read through COALESCE so it is false unless set.
  std::optional<bool> terms_notarized;

  bool operator==(const Trust&) const = default;

  static constexpr std::string_view record_name = "Trust";
  // The value form is embedded in the full backup; a trust is never read back from JSON.
  static constexpr Forms forms{.value = true};
  static constexpr auto fields() {
    using R = Trust;
    return std::tuple{field("id", &R::id), field("name", &R::name), field("type", &R::type),
                      field("state", &R::state), field("created_at", &R::created_at),
                      field("updated_at", &R::updated_at), field("established_date", &R::established_date),
                      field("effective_date", &R::effective_date), field("terms", &R::terms),
                      field("is_draft", &R::is_draft), field("is_encrypted", &R::is_encrypted),
                      field("trust_settings", &R::trust_settings),
                      field("terms_notarized", &R::terms_notarized, "COALESCE(terms_notarized, 0)",
                            RowRead::whole_number_flag)};
  }
};

// The answer of get_entities. Its key order is the order in which the lists are read, not
// alphabetical; the front end reads the members by key.
struct EntityResponse {
  std::optional<Trust> trust;
  std::vector<Beneficiary> beneficiaries;
  std::vector<Trustee> trustees;
  std::vector<Grantor> grantors;
  std::vector<Representative> representatives;
  std::vector<TrustProtector> trust_protectors;
  std::vector<Asset> assets;
  std::vector<Document> documents;
  std::vector<MeetingMinute> meeting_minutes;

  bool operator==(const EntityResponse&) const = default;

  static constexpr std::string_view record_name = "EntityResponse";
  static constexpr auto fields() {
    using R = EntityResponse;
    return std::tuple{field("trust", &R::trust), field("beneficiaries", &R::beneficiaries),
                      field("trustees", &R::trustees), field("grantors", &R::grantors),
                      field("representatives", &R::representatives),
                      field("trust_protectors", &R::trust_protectors), field("assets", &R::assets),
                      field("documents", &R::documents), field("meeting_minutes", &R::meeting_minutes)};
  }
};

}  // namespace keldravine::records
