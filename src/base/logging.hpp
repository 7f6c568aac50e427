#pragma once

// One level-filtered logger writing to standard error. Every record names its target
// (keldravine_lib, keldravine_lib::commands, keldravine_lib::db). The filter is read once:
// a level for all targets ("info") and/or target=level pairs ("keldravine_lib::db=debug"),
// comma-separated; with no filter only errors are written.

#include <spdlog/spdlog.h>

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace keldravine::logging {

enum class Level { trace = 0, debug, info, warn, error, off };

inline constexpr std::string_view kLib = "keldravine_lib";
inline constexpr std::string_view kCommands = "keldravine_lib::commands";
inline constexpr std::string_view kDb = "keldravine_lib::db";

inline constexpr const char* kFilterVariable = "KELDRAVINE_LOG";
inline constexpr const char* kStyleVariable = "KELDRAVINE_LOG_STYLE";

// Reads the filter and colour variables and installs the standard-error logger.
void install_from_environment();

// Installs a filter and a sink of the caller's (tests capture records this way).
void install(std::string_view filter, spdlog::sink_ptr sink);

bool enabled(std::string_view target, Level level);
void write(std::string_view target, Level level, std::string_view message);

template <class... Args>
void log(std::string_view target, Level level, fmt::format_string<Args...> format, Args&&... args) {
  if (!enabled(target, level)) return;  // below the filter nothing is formatted
  write(target, level, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(target, Level::debug, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(target, Level::info, format, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(target, Level::warn, format, std::forward<Args>(args)...);
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  log(target, Level::error, format, std::forward<Args>(args)...);
}

// A result dropped on purpose: a write whose failure must not change what the caller does (an
// audit entry, a counter beside the real change, a rollback on the way out). Every such drop
// comes through here, so that a failure is still seen at debug level: "{what} failed: {error}".
template <class T>
void drop(std::string_view target, std::string_view what, const Result<T>& result) {
  if (!result) debug(target, "{} failed: {}", what, std::string_view(result.error()));
}

}  // namespace keldravine::logging
