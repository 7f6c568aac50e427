#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace keldravine::clock {

using TimePoint = std::chrono::system_clock::time_point;

// The one source of the current time; tests pin it with set_source.
TimePoint now();
void set_source(std::function<TimePoint()> source);  // an empty function restores the system clock

// RFC 3339 in UTC with "+00:00" and as many fraction digits as the time carries (0, 3, 6 or 9).
std::string to_rfc3339(TimePoint time);
std::string now_rfc3339();

// Whole seconds since the Unix epoch.
std::int64_t unix_seconds();

}  // namespace keldravine::clock
