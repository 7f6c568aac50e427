#pragma once

// Where the database key is kept between runs: the desktop's secret service (libsecret), one
// item per database file, named by the application id, the key name and the file's absolute
// path. A test database never meets the user's item.
//
// No secret service answering counts as no stored key (with a warning in the log); callers
// decide whether a failed write matters.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace keldravine::encryption {

inline constexpr std::string_view kApplicationId = "com.keldravine.desktop";
inline constexpr std::string_view kDbKeyName = "db_encryption_key";

struct KeyStore {
  // Writes (or replaces) the key of the database file at `database_path`.
  std::function<Status(std::string_view database_path, std::string_view key)> store;
  // The stored key, none when there is none; an error when the service does not answer.
  std::function<Result<std::optional<std::string>>(std::string_view database_path)> load;
  // Removes the item; succeeds when there was none.
  std::function<Status(std::string_view database_path)> clear;
};

// The secret service of the session bus.
KeyStore secret_service_key_store();

// Replaces the store the commands use (tests); an empty store restores the secret service.
void set_key_store(KeyStore store);

// The commands' view: a failure is logged as a warning and counts as missing / not written.
std::optional<std::string> load_stored_db_key(std::string_view database_path);
bool store_db_key(std::string_view database_path, std::string_view key);
bool clear_stored_db_key(std::string_view database_path);

// Removes this application's items in the secret service whose database file no longer exists
// (a key for a file that is gone unlocks nothing); answers how many were removed. Does nothing
// while another store is installed.
Result<int> forget_keys_of_missing_databases();

}  // namespace keldravine::encryption
