/*
 * Turns a comma-separated filter into target and level directives, decides for each record whether
 * it passes, and hands the text to spdlog. The directives and the logger sit in one static config
 * behind config_mutex; install replaces both under a single lock, while enabled and write each
 * take the lock for themselves. The log template in the header asks enabled first and then calls
 * write, which does not look at the filter itself, so a direct call to write bypasses the
 * directives. Until an install has run there is no logger and records are dropped.
 */
#include "base/logging.hpp"

#include <spdlog/sinks/ansicolor_sink.h>

#include <cstdlib>
#include <cctype>
#include <mutex>
#include <optional>
#include <vector>

namespace keldravine::logging {

namespace {

struct Directive {
  std::string target;  // empty: every target
  Level level;
};

struct Config {
  std::vector<Directive> directives{{"", Level::error}};
  std::shared_ptr<spdlog::logger> logger;
};

std::mutex config_mutex;
Config& config() {
  static Config instance;
  return instance;
}

// Case is ignored, and an empty result lets parse_filter tell a level word from a target name. The
// cast to unsigned char matters because std::tolower is undefined for negative values.
std::optional<Level> parse_level(std::string_view word) {
  std::string lower;
  for (char c : word) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "trace") return Level::trace;
  if (lower == "debug") return Level::debug;
  if (lower == "info") return Level::info;
  if (lower == "warn" || lower == "warning") return Level::warn;
  if (lower == "error") return Level::error;
  if (lower == "off") return Level::off;
  return std::nullopt;
}

// "info, keldravine_lib::db=debug" gives {"", info} and {"keldravine_lib::db", debug}. A pair with
// an unknown level word is skipped; if no directive is left, errors of every target are admitted.
std::vector<Directive> parse_filter(std::string_view filter) {
  std::vector<Directive> directives;
  size_t start = 0;
  while (start <= filter.size()) {
    auto end = filter.find(',', start);
    if (end == std::string_view::npos) end = filter.size();
    std::string_view part = filter.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) {
      auto eq = part.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = parse_level(part)) {
          directives.push_back({"", *level});
        } else {
          directives.push_back({std::string(part), Level::trace});  // a bare target admits everything
        }
      } else if (auto level = parse_level(part.substr(eq + 1))) {
        directives.push_back({std::string(part.substr(0, eq)), *level});
      }
    }
    start = end + 1;
  }
  if (directives.empty()) directives.push_back({"", Level::error});
  return directives;
}

// The most specific directive whose target is the record's target or one of its parents.
Level level_for(const std::vector<Directive>& directives, std::string_view target) {
  size_t best_length = 0;
  bool found = false;
  Level level = Level::off;
  for (const auto& directive : directives) {
    const auto& prefix = directive.target;
    // The "::" test keeps a prefix on a name boundary: "keldravine_lib" covers
    // "keldravine_lib::db" but not "keldravine_library".
    bool matches = prefix.empty() ||
                   (target.substr(0, prefix.size()) == prefix &&
                    (target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::"));
    // With >= the later of two equally long targets wins, so "info,debug" ends at debug.
    if (matches && (!found || prefix.size() >= best_length)) {
      best_length = prefix.size();
      level = directive.level;
      found = true;
    }
  }
  return found ? level : Level::off;
}

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::trace: return spdlog::level::trace;
    case Level::debug: return spdlog::level::debug;
    case Level::info: return spdlog::level::info;
    case Level::warn: return spdlog::level::warn;
    case Level::error: return spdlog::level::err;
    case Level::off: return spdlog::level::off;
  }
  return spdlog::level::off;
}

}  // namespace

void install(std::string_view filter, spdlog::sink_ptr sink) {
  std::lock_guard guard(config_mutex);
  auto& current = config();
  current.directives = parse_filter(filter);
  current.logger = std::make_shared<spdlog::logger>("keldravine", std::move(sink));
  // spdlog's own threshold starts at info and would swallow debug and trace records that the
  // directives admit.
  current.logger->set_level(spdlog::level::trace);
  // The bracket stays open here because write closes it after the target, giving "[<time>Z info
  // keldravine_lib::db] message".
  current.logger->set_pattern("[%Y-%m-%dT%H:%M:%S.%fZ %^%l%$ %v", spdlog::pattern_time_type::utc);
}

void install_from_environment() {
  const char* filter = std::getenv(kFilterVariable);
  const char* style = std::getenv(kStyleVariable);
  auto mode = spdlog::color_mode::automatic;
  if (style && std::string_view(style) == "never") mode = spdlog::color_mode::never;
  if (style && std::string_view(style) == "always") mode = spdlog::color_mode::always;
  install(filter ? filter : "", std::make_shared<spdlog::sinks::ansicolor_stderr_sink_mt>(mode));
}

bool enabled(std::string_view target, Level level) {
  std::lock_guard guard(config_mutex);
  const auto& current = config();
  if (!current.logger || level == Level::off) return false;
  const Level threshold = level_for(current.directives, target);
  // The comparison relies on Level being declared from trace up to off.
  return threshold != Level::off && level >= threshold;
}

void write(std::string_view target, Level level, std::string_view message) {
  // The shared pointer is copied under the lock and used after it, so output does not hold up
  // other callers and a concurrent install cannot destroy the logger in use.
  std::shared_ptr<spdlog::logger> logger;
  {
    std::lock_guard guard(config_mutex);
    logger = config().logger;
  }
  if (!logger) return;
  logger->log(to_spdlog(level), "{}] {}", target, message);
}

}  // namespace keldravine::logging
