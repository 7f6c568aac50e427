#pragma once

// The process-wide application lock state (APP_LOCK). Nothing here touches the database: the
// lock commands load it from and store it to the settings. Every operation takes the state's
// own mutex for its own duration only; the slow passphrase check runs without it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/secret.hpp"

namespace keldravine::encryption {

inline constexpr std::uint32_t kLockoutThreshold = 3;
inline constexpr std::uint64_t kLockoutSeconds = 300;

struct AppLockState {
  std::uint32_t failed_attempts = 0;
  std::optional<std::uint64_t> lockout_until;
  bool is_locked = true;
  std::optional<std::string> passphrase_hash;
  std::optional<Secret> db_key;
};

// Checks the passphrase against the held record; on success clears the locked flag and holds the
// derived key. Counting a failure is the caller's step.
bool unlock_app(std::string_view passphrase);

void lock_app();
void force_unlock();
// A database key is held (whatever the locked flag says).
bool is_unlocked();
bool is_app_locked();
bool is_passphrase_set();
void set_lock_state(bool locked);
void init_from_settings(std::optional<std::string> passphrase_record, bool locked);
std::optional<Secret> get_stored_db_key();
void set_stored_db_key(Secret key);

// Whole seconds of the clock (base/clock.hpp), 0 for a clock set before the epoch.
std::uint64_t now_seconds();

// The seconds a lockout ending at `until` still runs at `now`; none once it is over.
std::optional<std::uint64_t> lockout_seconds_left(std::uint64_t until, std::uint64_t now);

// As the lock screen shows a time: whole minutes, a colon, the seconds in two digits (5:00, 0:59).
std::string minutes_and_seconds(std::uint64_t seconds);

// The refusal of a passphrase check during a lockout.
std::string too_many_attempts_text(std::uint64_t seconds_left);

// Adds one failure; from the third on sets a lockout 300 s from the clock (lib/clock.hpp, which
// tests pin) and the locked flag. Answers the count and the lockout end, if one was set.
std::pair<std::uint32_t, std::optional<std::uint64_t>> record_failed_attempt();
void reset_failed_attempts();

// The count a restart or a reload of the lock state reads back from the settings: raises the held
// count to `count` (never lowers it), so neither a reload nor a restart starts the guessing anew.
void restore_failed_attempts(std::uint32_t count);

// The same for the lockout end: raises the held end to `until` (never brings it earlier). A
// lockout whose row could not be written lives on here for the rest of the process.
void restore_lockout_until(std::uint64_t until);

// The recovery key of a batch of codes made before the first unlock: held here (never written in
// clear) until an unlock derives the database key it is wrapped under. Taking it clears it.
void hold_pending_recovery_key(Secret key);
std::optional<Secret> pending_recovery_key();
void clear_pending_recovery_key();

// set_app_passphrase's step: holds the record and sets the locked flag; key and counters stay.
void hold_new_passphrase_record(std::string record);

// After a committed passphrase change or reset: the new record and key, locked flag clear,
// counters untouched.
void adopt_new_passphrase(std::string record, Secret key);

// How often the lock has engaged in this process: the locked flag went from clear to set, by the
// lock command, a lockout or any other way. What is held open for an unlocked user across calls
// (the window's file dialogs) takes the count when it opens; a different count later means a lock
// came between.
std::uint64_t lock_engagements();

// A copy of the whole state.
AppLockState snapshot_lock_state();

// Back to the state of a fresh process (tests share one process).
void reset_lock_state_for_tests();

}  // namespace keldravine::encryption
