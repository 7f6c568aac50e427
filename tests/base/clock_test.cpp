/*
 * Fixes the RFC 3339 text for given time points and shows that the clock behind now_rfc3339 and
 * unix_seconds can be replaced through set_source and put back.
 */
#include "base/clock.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace keldravine::clock {
namespace {

using namespace std::chrono;

TEST(Clock, WritesUtcWithAZeroOffsetAndOnlyTheFractionTheTimeCarries) {
  const auto base = sys_days{2024y / 3 / 9} + 14h + 5min + 7s;
  struct Case {
    TimePoint time;
    const char* text;
  };
  // The fraction takes the shortest of 0, 3, 6 or 9 digits that loses nothing: 1500us is no whole
  // number of milliseconds, so it becomes .001500. Half a second before the epoch still counts
  // forward within its second, as 23:59:59.500.
  const Case cases[] = {
      {base, "2024-03-09T14:05:07+00:00"},
      {base + 120ms, "2024-03-09T14:05:07.120+00:00"},
      {base + 1ms, "2024-03-09T14:05:07.001+00:00"},
      {base + 1500us, "2024-03-09T14:05:07.001500+00:00"},
      {base + 123456us, "2024-03-09T14:05:07.123456+00:00"},
      {base + 1ns, "2024-03-09T14:05:07.000000001+00:00"},
      {base + 999999999ns, "2024-03-09T14:05:07.999999999+00:00"},
      {TimePoint{}, "1970-01-01T00:00:00+00:00"},
      {sys_days{2000y / 2 / 29} + 23h + 59min + 59s, "2000-02-29T23:59:59+00:00"},
      {sys_days{1969y / 12 / 31} + 23h + 59min + 59s + 500ms, "1969-12-31T23:59:59.500+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_rfc3339(c.time), c.text);
}

TEST(Clock, TheSourceCanBePinnedAndRestored) {
  const auto pinned = sys_days{2030y / 1 / 1} + 250ms;
  set_source([=] { return pinned; });
  EXPECT_EQ(now_rfc3339(), "2030-01-01T00:00:00.250+00:00");
  EXPECT_EQ(unix_seconds(), 1893456000);
  set_source({});
  const auto text = now_rfc3339();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << text;
  // The bound is 1578096000, early January 2020, which the real clock has passed.
  EXPECT_GT(unix_seconds(), 1893456000 - 10LL * 365 * 86400);
}

}  // namespace
}  // namespace keldravine::clock
