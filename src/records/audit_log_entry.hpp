#pragma once

// One row of the audit log as listed. Text form only: it is never read from JSON.

#include <string>

#include "base/json.hpp"

namespace keldravine::records {

struct AuditLogEntry {
  std::string id;
  std::string trust_id;
  std::string action;
  std::string entity_type;
  std::string entity_id;
  std::string details;
  std::string timestamp;
};

inline void append_json(std::string& out, const AuditLogEntry& entry) {
  json::ObjectWriter object(out);
  json::append_string(object.key("id"), entry.id);
  json::append_string(object.key("trust_id"), entry.trust_id);
  json::append_string(object.key("action"), entry.action);
  json::append_string(object.key("entity_type"), entry.entity_type);
  json::append_string(object.key("entity_id"), entry.entity_id);
  json::append_string(object.key("details"), entry.details);
  json::append_string(object.key("timestamp"), entry.timestamp);
  object.end();
}

}  // namespace keldravine::records
