/*
 * Reads the current time through one replaceable source and formats it as UTC text. Readers and
 * set_source share a mutex, which stays locked while an installed source runs, so such a source
 * must not itself call now() or set_source().
 */
#include "base/clock.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace keldravine::clock {

namespace {

std::mutex source_mutex;
std::function<TimePoint()> source;

}  // namespace

TimePoint now() {
  std::lock_guard guard(source_mutex);
  return source ? source() : std::chrono::system_clock::now();
}

void set_source(std::function<TimePoint()> new_source) {
  std::lock_guard guard(source_mutex);
  source = std::move(new_source);
}

std::string to_rfc3339(TimePoint time) {
  using namespace std::chrono;
  const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
  // Rounding down, not toward zero, keeps the remainder non-negative before 1970: -0.5 s becomes
  // second -1 plus 500000000 ns.
  auto seconds = floor<std::chrono::seconds>(since_epoch);
  const auto nanos = static_cast<long long>((since_epoch - seconds).count());
  const std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm parts{};
  gmtime_r(&whole, &parts);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  std::string text = buffer;
  // The shortest exact group of digits wins: 500000000 ns gives ".500", while 1500000 ns is no
  // whole millisecond and gives ".001500".
  if (nanos != 0) {
    if (nanos % 1000000 == 0) {
      std::snprintf(buffer, sizeof buffer, ".%03lld", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      std::snprintf(buffer, sizeof buffer, ".%06lld", nanos / 1000);
    } else {
      std::snprintf(buffer, sizeof buffer, ".%09lld", nanos);
    }
    text += buffer;
  }
  return text + "+00:00";
}

std::string now_rfc3339() { return to_rfc3339(now()); }

std::int64_t unix_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
}

}  // namespace keldravine::clock
