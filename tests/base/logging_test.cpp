/*
 * Checks which records the logger admits, what an admitted record looks like and how drop()
 * reports a failure that the caller passes over. The filter and the sink are set together by
 * install() and stay in force until the next install(), so each test begins by installing its own.
 * Tests that log into a local stream end by installing a null sink, because the stream is
 * destroyed with the test.
 */
#include "base/logging.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

namespace keldravine::logging {
namespace {

// Log argument that counts how often it is formatted. It holds a pointer, so the const format()
// can still count and copies share one counter.
struct Counted {
  int* formatted;
};

}  // namespace
}  // namespace keldravine::logging

// A specialization of a fmt template cannot be declared inside the test's namespace, so that is
// closed here and reopened below. It has to come before the first log call that takes a Counted.
template <>
struct fmt::formatter<keldravine::logging::Counted> : fmt::formatter<std::string_view> {
  auto format(const keldravine::logging::Counted& counted, fmt::format_context& context) const {
    ++*counted.formatted;
    return fmt::formatter<std::string_view>::format("counted", context);
  }
};

namespace keldravine::logging {
namespace {

constexpr std::string_view kOther = "other_crate";

TEST(Logging, FilterAdmitsByLevelAndMostSpecificTarget) {
  struct Case {
    std::string_view filter;
    std::string_view target;
    Level level;
    bool admitted;
  };
  // The most specific matching target decides: with "warn,keldravine_lib::db=debug" the database
  // target admits debug, while the others stay at warn. A filter that lists only targets admits
  // nothing for the rest, not even errors.
  const Case cases[] = {
      {"", kLib, Level::error, true},  // unset: errors only, for every target
      {"", kLib, Level::warn, false},
      {"", kDb, Level::error, true},
      {"info", kLib, Level::info, true},
      {"info", kCommands, Level::debug, false},
      {"INFO", kOther, Level::info, true},
      {"keldravine_lib=info", kLib, Level::info, true},
      {"keldravine_lib=info", kDb, Level::info, true},  // a target covers its children
      {"keldravine_lib=info", kOther, Level::error, false},
      {"keldravine_lib_extra=info", kLib, Level::error, false},  // not a parent by prefix alone
      {"warn,keldravine_lib::db=debug", kDb, Level::debug, true},
      {"warn,keldravine_lib::db=debug", kLib, Level::info, false},
      {"warn,keldravine_lib::db=debug", kCommands, Level::warn, true},
      {"keldravine_lib=trace, keldravine_lib::db=off", kDb, Level::error, false},
      {"off", kLib, Level::error, false},
      {"keldravine_lib", kLib, Level::trace, true},  // a bare target admits everything of it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter) + " / " + std::string(c.target));
    install(c.filter, std::make_shared<spdlog::sinks::null_sink_mt>());
    EXPECT_EQ(enabled(c.target, c.level), c.admitted);
  }
}

TEST(Logging, RecordsCarryLevelTargetAndMessageAndAreFormattedOnlyWhenAdmitted) {
  std::ostringstream out;
  install("keldravine_lib=info", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  int formatted = 0;
  info(kLib, "Database path: {}", Counted{&formatted});
  log(kLib, Level::debug, "hidden {}", Counted{&formatted});
  error(kOther, "hidden {}", Counted{&formatted});
  // Of three calls one is counted: the second fails on its level and the third on its target, and
  // neither has its argument formatted.
  EXPECT_EQ(formatted, 1);
  const std::string text = out.str();
  EXPECT_NE(text.find(" info keldravine_lib] Database path: counted\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
  install("off", std::make_shared<spdlog::sinks::null_sink_mt>());
}

TEST(Logging, ADroppedFailureIsLoggedAtDebugOnly) {
  std::ostringstream out;
  const auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  install("", sink);  // the default: errors only
  // A dropped failure is a debug record, so the default filter hides it.
  drop(kLib, "storing the count", Status(fail("disk I/O error")));
  EXPECT_EQ(out.str(), "");

  install("debug", sink);
  // A success writes nothing even with debug admitted, whether or not it carries a value.
  drop(kLib, "storing the count", Status{});
  drop(kLib, "reading the count", Result<int>(7));
  EXPECT_EQ(out.str(), "");
  drop(kLib, "storing the count", Status(fail("disk I/O error")));
  EXPECT_NE(out.str().find(" debug keldravine_lib] storing the count failed: disk I/O error\n"), std::string::npos)
      << out.str();
  install("off", std::make_shared<spdlog::sinks::null_sink_mt>());
}

}  // namespace
}  // namespace keldravine::logging
