#pragma once

// The replies of unlock_app and get_lock_state, written field by field in declared order.

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace keldravine::records {

struct UnlockResult {
  bool success = false;
  std::uint32_t failed_attempts = 0;
  std::optional<std::uint64_t> lockout_seconds;
};

struct LockStatus {
  bool has_passphrase = false;
  bool is_locked = true;  // the app-lock setting, not whether the app is unlocked right now
  std::optional<std::uint64_t> lockout_until;
};

inline void append_optional_u64(std::string& out, const std::optional<std::uint64_t>& value) {
  out += value ? std::to_string(*value) : "null";
}

inline void append_json(std::string& out, const UnlockResult& result) {
  json::ObjectWriter object(out);
  object.key("success") += result.success ? "true" : "false";
  object.key("failed_attempts") += std::to_string(result.failed_attempts);
  append_optional_u64(object.key("lockout_seconds"), result.lockout_seconds);
  object.end();
}

inline void append_json(std::string& out, const LockStatus& status) {
  json::ObjectWriter object(out);
  object.key("has_passphrase") += status.has_passphrase ? "true" : "false";
  object.key("is_locked") += status.is_locked ? "true" : "false";
  append_optional_u64(object.key("lockout_until"), status.lockout_until);
  object.end();
}

}  // namespace keldravine::records
