#pragma once

// The set-up hook: finds the per-user data directory, creates it, opens keldravine.db there and
// hands back the one shared Database. Every failure is logged, written as a plain line to
// standard error, and returned as the text the fatal report wraps.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "app/dispatcher.hpp"
#include "base/io_error.hpp"
#include "base/result.hpp"

namespace keldravine::app {

inline constexpr std::string_view kDatabaseFileName = "keldravine.db";

// The variables the data directory is resolved from; read from the process or given by tests.
struct Environment {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;

  static Environment from_process();
};

// XDG_DATA_HOME when it is an absolute path, otherwise .local/share under an absolute HOME,
// joined with the application identifier. Fails with "unknown path".
Result<std::filesystem::path> resolve_data_dir(const Environment& environment);

// Creates the directory with every missing parent; the parents get 0777 and the application's
// own directory 0700, both before the file-creation mask. An existing directory is fine. The
// error is the operating system's text, e.g. "File exists (os error 17)".
Status create_data_dir(const std::filesystem::path& directory);

// Makes the directory 0700 and the database with any journal beside it (-journal, -wal, -shm)
// 0600, whatever modes they came with; a change the system refuses is logged as a warning.
void keep_private(const std::filesystem::path& directory);

// What the hook registers: the one Database, which lives until the process ends, and the
// dispatcher's view of it.
struct SharedState {
  std::filesystem::path data_dir;
  std::unique_ptr<db::Database> database;
  dispatch::State dispatch;
};

// The hook's steps after resolution: create the directory, keep it private, open the database in
// it, register it.
Status open_in_data_dir(const std::filesystem::path& directory, SharedState& shared);

// The whole hook, from the environment.
Status run_setup_hook(const Environment& environment, SharedState& shared);

// The fatal report's message for a failed hook.
std::string setup_failure_message(std::string_view hook_error);

// A path as a quoted string, with backslashes, quotes and control characters escaped.
std::string quoted_path(std::string_view path);

}  // namespace keldravine::app
