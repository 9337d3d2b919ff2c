// Rows of figures against baselines, judged after Google Benchmark has run.
//
// Invariants:
// [R1] A sample is the real time per item of one repetition of one benchmark,
//     in nanoseconds; aggregates (mean, median, ...) are never samples.
// [R2] Samples of one benchmark keep their repetition order, so the i-th
//     figure and the i-th baseline ran close together (random interleaving).
// [R3] Rows are printed in row order whatever order they were declared in.
#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

constexpr int kDefaultRepetitions = 5;

/// A figure against the fastest of its baselines; without a target the row
/// is printed for information only.
struct Comparison {
  int row;
  std::string what, figure;
  std::vector<std::string> baselines;
  std::optional<double> target;
};

struct Value {
  std::string what;
  double value;
  std::string unit;
  double limit;
};

struct Rows {
  std::vector<Comparison> comparisons;
  std::map<int, Value> values;
  bool smoke = false;
};

Rows& rows() {
  static Rows instance;
  return instance;
}

using Samples = std::map<std::string, std::vector<double>>;

/// The name a row uses for a run: as Google Benchmark prints it, without the
/// repetition count or an aggregate's suffix.
std::string nameOf(const benchmark::BenchmarkReporter::Run& run) {
  benchmark::BenchmarkName name = run.run_name;
  name.repetitions.clear();
  return name.str();
}

/// Real time per item of one repetition ([R1]). Google Benchmark keeps
/// items only as a rate, over CPU time unless the benchmark asked for real or
/// manual time (which its name then says).
double nanosecondsPerItem(const benchmark::BenchmarkReporter::Run& run) {
  double perIteration =
      run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
  auto items = run.counters.find("items_per_second");
  if (items == run.counters.end() || items->second.value <= 0 || run.iterations == 0)
    return perIteration;
  double rateSeconds =
      run.run_name.time_type.empty() ? run.cpu_accumulated_time : run.real_accumulated_time;
  double itemsPerIteration =
      items->second.value * rateSeconds / static_cast<double>(run.iterations);
  return perIteration / itemsPerIteration;
}

/// Prints the usual console table, but only the medians when there are
/// repetitions, and keeps every repetition's time as a sample.
class SampleCollector : public benchmark::ConsoleReporter {
public:
  /// Colours only on a terminal: logs of the rows are read by people and scripts.
  explicit SampleCollector(Samples& samples)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), fSamples(samples) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown;
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        fSamples[nameOf(run)].push_back(nanosecondsPerItem(run));
      bool repeated = run.repetitions > 1;
      if (!repeated || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
        shown.push_back(run);
    }
    if (!shown.empty())
      ConsoleReporter::ReportRuns(shown);
  }

private:
  Samples& fSamples;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Nanoseconds printed in the unit that keeps three significant digits readable.
std::string formatTime(double nanoseconds) {
  char text[32];
  if (nanoseconds >= 1e9)
    std::snprintf(text, sizeof text, "%.3g s", nanoseconds / 1e9);
  else if (nanoseconds >= 1e6)
    std::snprintf(text, sizeof text, "%.3g ms", nanoseconds / 1e6);
  else if (nanoseconds >= 1e3)
    std::snprintf(text, sizeof text, "%.3g us", nanoseconds / 1e3);
  else
    std::snprintf(text, sizeof text, "%.3g ns", nanoseconds);
  return text;
}

const char* verdict(bool met) { return met ? "ok" : "MISSED"; }

/// The baseline of `row` with the lowest median, or null when one of them
/// did not run (then `missing` names it).
const std::vector<double>* fastestBaseline(const Comparison& row, const Samples& samples,
                                           std::string& chosen, std::string& missing) {
  const std::vector<double>* fastest = nullptr;
  for (const std::string& name : row.baselines) {
    auto found = samples.find(name);
    if (found == samples.end()) {
      missing = name;
      return nullptr;
    }
    if (!fastest || median(found->second) < median(*fastest)) {
      fastest = &found->second;
      chosen = name;
    }
  }
  return fastest;
}

std::string targetText(const Comparison& row) {
  if (!row.target)
    return "for information";
  char text[32];
  std::snprintf(text, sizeof text, "target <= %.2f", *row.target);
  return text;
}

/// Prints one comparison row; returns whether it met its target (a row for
/// information always does once it ran). A row whose benchmarks did not run
/// fails unless `subset` (a filter chose what ran).
bool printComparison(const Comparison& row, const Samples& samples, bool subset) {
  auto figure = samples.find(row.figure);
  std::string chosen, missing = row.figure;
  const std::vector<double>* baseline =
      figure == samples.end() ? nullptr : fastestBaseline(row, samples, chosen, missing);
  if (!baseline) {
    std::printf("#%d %s: %s did not run, %s: %s\n", row.row, row.what.c_str(), missing.c_str(),
                targetText(row).c_str(), subset ? "not measured" : "MISSED");
    return subset;
  }
  double figureMedian = median(figure->second);
  double baselineMedian = median(*baseline);
  double ratio = figureMedian / baselineMedian;
  double lowest = ratio, highest = ratio;
  std::size_t paired = std::min(figure->second.size(), baseline->size());
  for (std::size_t i = 0; i < paired; ++i) { // [R2]
    double each = figure->second[i] / (*baseline)[i];
    lowest = std::min(lowest, each);
    highest = std::max(highest, each);
  }
  bool met = !row.target || ratio <= *row.target;
  std::string named = row.baselines.size() > 1 ? " (" + chosen + ")" : "";
  std::printf("#%d %s: figure %s, baseline %s%s, ratio %.2f (spread %.2f-%.2f), %s%s%s\n",
              row.row, row.what.c_str(), formatTime(figureMedian).c_str(),
              formatTime(baselineMedian).c_str(), named.c_str(), ratio, lowest, highest,
              targetText(row).c_str(), row.target ? ": " : "", row.target ? verdict(met) : "");
  return met;
}

bool printValue(int row, const Value& value) {
  bool met = value.value <= value.limit;
  std::printf("#%d %s: %.4g %s, limit <= %.4g %s: %s\n", row, value.what.c_str(), value.value,
              value.unit.c_str(), value.limit, value.unit.c_str(), verdict(met));
  return met;
}

bool hasFlag(const std::vector<char*>& args, const char* prefix) {
  return std::any_of(args.begin(), args.end(), [&](const char* arg) {
    return std::strncmp(arg, prefix, std::strlen(prefix)) == 0;
  });
}

} // namespace

void CompareWith(int row, std::string what, std::string figure, std::string baseline,
                 double target) {
  CompareWithFastest(row, std::move(what), std::move(figure), {std::move(baseline)}, target);
}

void CompareWithFastest(int row, std::string what, std::string figure,
                        std::vector<std::string> baselines, double target) {
  assert(!baselines.empty() && "a row needs a baseline");
  rows().comparisons.push_back(
      {row, std::move(what), std::move(figure), std::move(baselines), target});
}

void ShowRatio(int row, std::string what, std::string figure, std::string baseline) {
  rows().comparisons.push_back(
      {row, std::move(what), std::move(figure), {std::move(baseline)}, std::nullopt});
}

void ReportValue(int row, std::string what, double value, std::string unit, double limit) {
  rows().values[row] = {std::move(what), value, std::move(unit), limit};
}

bool SmokeRun() { return rows().smoke; }

int RunAndCompare(int argc, char** argv) {
  // Our own flags and defaults go in before Google Benchmark parses the rest;
  // a flag given on the command line wins over a default.
  std::vector<char*> args(argv, argv + argc);
  auto smoke = std::find_if(args.begin(), args.end(),
                            [](const char* arg) { return std::strcmp(arg, "--smoke") == 0; });
  rows().smoke = smoke != args.end();
  if (rows().smoke)
    args.erase(smoke);
  std::string repetitions =
      "--benchmark_repetitions=" + std::to_string(rows().smoke ? 1 : kDefaultRepetitions);
  std::string minTime = "--benchmark_min_time=0.001";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!hasFlag(args, "--benchmark_repetitions"))
    args.insert(args.begin() + 1, repetitions.data());
  if (rows().smoke && !hasFlag(args, "--benchmark_min_time"))
    args.insert(args.begin() + 1, minTime.data());
  if (!hasFlag(args, "--benchmark_enable_random_interleaving"))
    args.insert(args.begin() + 1, interleave.data());
  bool subset = hasFlag(args, "--benchmark_filter");

  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 2;

  Samples samples;
  SampleCollector collector(samples);
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  std::cout.flush();

  std::map<int, std::vector<const Comparison*>> ordered; // [R3]
  for (const Comparison& row : rows().comparisons)
    ordered[row.row].push_back(&row);
  bool allMet = true;
  bool allRan = true;
  auto value = rows().values.begin();
  for (const auto& [row, comparisons] : ordered) {
    for (; value != rows().values.end() && value->first < row; ++value)
      allMet &= printValue(value->first, value->second);
    for (const Comparison* comparison : comparisons) {
      bool ran = samples.count(comparison->figure) &&
                 std::all_of(comparison->baselines.begin(), comparison->baselines.end(),
                             [&](const std::string& name) { return samples.count(name) > 0; });
      allRan &= ran || subset;
      allMet &= printComparison(*comparison, samples, subset);
    }
  }
  for (; value != rows().values.end(); ++value)
    allMet &= printValue(value->first, value->second);
  std::fflush(stdout);
  if (!allRan)
    return 1;
  return rows().smoke || allMet ? 0 : 1;
}

} // namespace bench
