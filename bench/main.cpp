// Runs the benchmarks, then prints every figure as a ratio against the baseline measured in the
// same run on the same data, with its target. Exits with 1 when a benchmark could not run or a
// figure was not measured; a figure over its target is reported, never a failure.
//   keldravine_bench [--smoke] [benchmark flags]
// --smoke runs each benchmark once at its smallest size (the test command does, so that none can
// stop working unseen); its figures mean nothing.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.hpp"

namespace {

using keldravine::bench::sizes;
using keldravine::bench::with_commas;

// One repetition of one benchmark, kept in seconds so that runs reported in different units can be
// divided by each other.
struct Measured {
  double seconds = 0;  // per iteration
  std::map<std::string, double> counters;
  bool skipped = false;
};

// Keeps every run's per-iteration time while the console reporter prints as usual; a figure is
// the run of median time among its repetitions.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colour is used when standard output is a terminal, so redirected output holds no escape codes.
  CollectingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // With repetitions the library also reports aggregates such as mean and standard deviation.
      // Counting those as runs would distort the median.
      if (run.run_type != Run::RT_Iteration) continue;
      Measured measured;
      measured.skipped = run.error_occurred;
      // Errors are gathered apart from the runs because find passes over skipped runs; this list
      // is what makes the program exit with 1.
      if (run.error_occurred) failed_.push_back(run.benchmark_name() + ": " + run.error_message);
      // The adjusted time is per iteration in the benchmark's own unit, and the multiplier is that
      // unit's count per second: 2.5 ms / 1000 = 0.0025 s.
      measured.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& [name, counter] : run.counters) measured.counters[name] = counter.value;
      runs_[run.benchmark_name()].push_back(measured);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  const std::vector<std::string>& failed() const { return failed_; }

  // Answers nothing when the name was not run or all its runs were skipped. The name has to be the
  // full one, including "/real_time".
  std::optional<Measured> find(const std::string& name) const {
    auto it = runs_.find(name);
    if (it == runs_.end()) return std::nullopt;
    std::vector<Measured> measured;
    for (const auto& run : it->second) {
      if (!run.skipped) measured.push_back(run);
    }
    if (measured.empty()) return std::nullopt;
    std::sort(measured.begin(), measured.end(), [](const Measured& a, const Measured& b) { return a.seconds < b.seconds; });
    // Of five runs this is the third fastest; of an even number it is the slower of the middle
    // two. The counters come from that same run, so they belong to its time.
    return measured[measured.size() / 2];
  }

 private:
  std::map<std::string, std::vector<Measured>> runs_;
  std::vector<std::string> failed_;
};

std::string format_time(double seconds) {
  char text[32];
  // The unit follows the size: 0.0025 gives "2.50 ms" and 0.00025 gives "250.0 us".
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  }
  return text;
}

// Collects rows of text and prints them as one Markdown table at the end. It keeps a reference to
// the reporter, which therefore has to outlive it.
class Table {
 public:
  explicit Table(const CollectingReporter& runs) : runs_(runs) {}

  // A ratio of two runs, with an upper target when there is one (0: reported only).
  void ratio(const std::string& figure, const std::string& command, const std::string& baseline, double target) {
    const auto a = runs_.find(command);
    const auto b = runs_.find(baseline);
    if (!a || !b) {
      // The figure still gets a row, so a gap shows in the table, and it is noted as missing for
      // the exit status.
      not_measured(figure);
      row(figure, "not measured", "", target > 0 ? "-" : "");
      return;
    }
    char value[64];
    std::snprintf(value, sizeof value, "%.2f", a->seconds / b->seconds);
    const std::string times = format_time(a->seconds) + " vs " + format_time(b->seconds);
    row(figure, value, times, target > 0 ? verdict(a->seconds / b->seconds, target) : "");
  }

  void row(const std::string& figure, const std::string& value, const std::string& times, const std::string& verdict) {
    rows_.push_back({figure, value, times, verdict});
  }

  void print() const {
    std::printf("\n| figure | value | measured | target |\n|---|---|---|---|\n");
    for (const auto& r : rows_) std::printf("| %s | %s | %s | %s |\n", r[0].c_str(), r[1].c_str(), r[2].c_str(), r[3].c_str());
  }

  void not_measured(const std::string& figure) { missing_.push_back(figure); }
  const std::vector<std::string>& missing() const { return missing_; }

  static std::string verdict(double value, double target) {
    char text[48];
    // The comparison uses the unrounded ratio. With a target of 3, a ratio of 3.004 is printed as
    // 3.00 and still does not hold.
    std::snprintf(text, sizeof text, "<= %.2f %s", target, value <= target ? "holds" : "DOES NOT HOLD");
    return text;
  }

 private:
  const CollectingReporter& runs_;
  std::vector<std::array<std::string, 4>> rows_;
  std::vector<std::string> missing_;
};

bool given_in(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    // Compares the beginning alone, so "--benchmark_repetitions" also finds
    // "--benchmark_repetitions=3".
    if (std::string_view(argv[i]).starts_with(flag)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Unless asked otherwise, each benchmark runs five times with the runs of all benchmarks shuffled
  // together, so that a busy machine's drift (or a core's clock changing) does not fall on one
  // side of a ratio.
  std::vector<char*> args{argv[0]};
  const bool filtered = given_in(argc, argv, "--benchmark_filter");
  bool smoke = false;
  for (int i = 1; i < argc; ++i) {
    // Taken out of the arguments, since the library does not know this flag and would report it as
    // unrecognized.
    if (std::string_view(argv[i]) == "--smoke") {
      smoke = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  // Strings and not literals, because the argument list needs writable char pointers. They stay in
  // scope until main returns, as args points into them.
  std::string repetitions = smoke ? "--benchmark_repetitions=1" : "--benchmark_repetitions=5";
  std::string interleaving = smoke ? "--benchmark_enable_random_interleaving=false"
                                   : "--benchmark_enable_random_interleaving=true";
  // One iteration each, and get_entities at its smallest count only.
  std::string once = "--benchmark_min_time=0";
  // The leading minus turns the pattern into an exclusion. "/1000?/" matches "/100/" and "/1000/"
  // but not "/10/", so just the smallest count is left.
  std::string smallest = "--benchmark_filter=-^BM_GetEntities(Baseline)?/1000?/";
  if (smoke) {
    // Has to come before the benchmarks run: the data is seeded on first use and kept, so a later
    // change of the sizes would not reach it.
    keldravine::bench::use_smoke_sizes();
    args.push_back(once.data());
    if (!given_in(argc, argv, "--benchmark_filter")) args.push_back(smallest.data());
  }
  auto given = [&](std::string_view flag) { return given_in(argc, argv, flag); };
  // A default is added just when the caller did not give the flag, so the caller's value stands.
  if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleaving.data());
  // Taken before the closing null is added, since argc does not count it.
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  // Removes the flags it recognizes and lowers count to match; what remains besides the program
  // name is reported below and ends the program.
  benchmark::Initialize(&count, args.data());
  argc = count;
  argv = args.data();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();

  Table table(runs);
  // Must agree with the filter above: in a smoke run the larger counts are not run and would be
  // reported as not measured.
  const std::vector<const char*> entity_counts =
      smoke ? std::vector<const char*>{"10"} : std::vector<const char*>{"10", "100", "1000"};
  for (const char* count : entity_counts) {
    table.ratio(std::string("get_entities, ") + count + " entities / plain reads and decryption",
                std::string("BM_GetEntities/") + count + "/real_time",
                std::string("BM_GetEntitiesBaseline/") + count + "/real_time", 3.0);
  }
  const auto& size = sizes();
  table.ratio("get_trusts, " + with_commas(size.trusts) + " trusts / plain SELECT", "BM_GetTrusts/real_time",
              "BM_GetTrustsBaseline/real_time", 3.0);
  const std::string on_entities = "create_entity on " + with_commas(size.regeneration_entities) + " entities";
  // The regeneration alone is divided by the whole command, which contains it: 3 ms of 4 ms gives
  // 0.75. A target of 0 means that no verdict is given.
  table.ratio(on_entities + ": regeneration's share", "BM_CreateEntityRegeneration/real_time",
              "BM_CreateEntity/real_time", 0);
  if (auto create = runs.find("BM_CreateEntity/real_time")) {
    table.row(on_entities + ", with regeneration", format_time(create->seconds), "", "");
  }
  const std::string terms_of =
      with_commas(size.terms_clauses) + " clauses + " + with_commas(size.terms_assets) + " assets";
  for (const auto& [label, name] : {std::pair{"terms PDF, " + terms_of, "BM_TermsPdf/real_time"},
                                    std::pair{"terms DOCX, " + terms_of, "BM_TermsDocx/real_time"}}) {
    auto run = runs.find(name);
    if (!run) {
      // These rows are not built by ratio, so a missing run has to be noted here.
      table.not_measured(label);
      table.row(label, "not measured", "", "");
      continue;
    }
    // A missing counter counts as 0 pages, which gives "pages not counted" below in place of a
    // rate of zero.
    const double pages = run->counters.count("pages") ? run->counters.at("pages") : 0;
    char value[64];
    if (pages > 0) {
      // The time is that of one export: 50 pages in 0.25 s make 200 pages/s.
      std::snprintf(value, sizeof value, "%.0f pages/s", pages / run->seconds);
    } else {
      std::snprintf(value, sizeof value, "pages not counted");
    }
    char times[64];
    std::snprintf(times, sizeof times, "%.0f pages in %s", pages, format_time(run->seconds).c_str());
    table.row(label, value, times, "");
  }
  const std::string backup_of =
      with_commas(size.backup_trusts) + " trusts x " + with_commas(size.backup_entities) + " entities";
  table.ratio("full backup export, " + backup_of + " / VACUUM INTO", "BM_BackupExport/real_time",
              "BM_BackupVacuumInto/real_time", 0);
  table.ratio("full backup import, " + backup_of + " / the same rows by bare prepared INSERTs, one transaction",
              "BM_BackupImport/real_time", "BM_BackupInsertBaseline/real_time", 2.0);
  table.ratio("full backup import, " + backup_of + " / VACUUM INTO", "BM_BackupImport/real_time",
              "BM_BackupVacuumInto/real_time", 0);
  // Nothing is noted when the import did not run, because the import ratios above have already
  // listed it as missing.
  if (auto import = runs.find("BM_BackupImport/real_time"); import && import->counters.count("commits")) {
    const double commits = import->counters.at("commits");
    // The counter is a double, but small whole numbers are exact in it, so comparing with 1 is
    // reliable.
    table.row("full backup import: commits per import", std::to_string(static_cast<int>(commits)), "",
              commits == 1 ? "1 holds" : "1 DOES NOT HOLD");
  }
  table.ratio("unlock_app / bare PBKDF2 (100,000 iterations)", "BM_UnlockApp/real_time",
              "BM_UnlockAppBaseline/real_time", 1.2);
  table.print();

  for (const auto& failure : runs.failed()) std::fprintf(stderr, "benchmark failed: %s\n", failure.c_str());
  // With a filter the list is replaced by an empty one, so figures the caller did not ask for are
  // not reported.
  for (const auto& figure : filtered ? std::vector<std::string>{} : table.missing()) std::fprintf(stderr, "not measured: %s\n", figure.c_str());
  // A filter of the caller's leaves figures out on purpose.
  const bool all_asked = smoke || !filtered;
  // A benchmark that failed gives 1 with or without a filter. A ratio over its target does not
  // enter into the status.
  return runs.failed().empty() && (table.missing().empty() || !all_asked) ? 0 : 1;
}
