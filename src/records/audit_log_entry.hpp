#pragma once

// One row of the audit log as listed. Text form only: it is never read from JSON.

#include <string>
#include <string_view>
#include <tuple>

#include "records/fields.hpp"

namespace keldravine::records {

struct AuditLogEntry {
  std::string id;
  std::string trust_id;
  std::string action;
  std::string entity_type;
  std::string entity_id;
  std::string details;
  std::string timestamp;

  static constexpr std::string_view record_name = "AuditLogEntry";
  static constexpr auto fields() {
    using R = AuditLogEntry;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("action", &R::action),
                      field("entity_type", &R::entity_type), field("entity_id", &R::entity_id),
                      field("details", &R::details), field("timestamp", &R::timestamp)};
  }
};

}  // namespace keldravine::records
