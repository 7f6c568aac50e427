#pragma once

// The replies of unlock_app and get_lock_state, written field by field in declared order.

#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "records/fields.hpp"

namespace keldravine::records {

struct UnlockResult {
  bool success = false;
  std::uint32_t failed_attempts = 0;
  std::optional<std::uint64_t> lockout_seconds;

  static constexpr std::string_view record_name = "UnlockResult";
  static constexpr auto fields() {
    using R = UnlockResult;
    return std::tuple{field("success", &R::success), field("failed_attempts", &R::failed_attempts),
                      field("lockout_seconds", &R::lockout_seconds)};
  }
};

struct LockStatus {
  bool has_passphrase = false;
  bool is_locked = true;  // the app-lock setting, not whether the app is unlocked right now
  std::optional<std::uint64_t> lockout_until;

  static constexpr std::string_view record_name = "LockStatus";
  static constexpr auto fields() {
    using R = LockStatus;
    return std::tuple{field("has_passphrase", &R::has_passphrase), field("is_locked", &R::is_locked),
                      field("lockout_until", &R::lockout_until)};
  }
};

}  // namespace keldravine::records
