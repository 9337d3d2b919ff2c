// Benchmarks that judge themselves: each row compares one Google Benchmark
// figure with a baseline measured in the same run, or one value with a limit,
// and the program fails when a row misses its target.
#ifndef KELVORA_BENCH_RATIOS_H
#define KELVORA_BENCH_RATIOS_H

#include <string>
#include <vector>

namespace bench {

/// Compares benchmark `figure` with benchmark `baseline`, both registered with
/// Google Benchmark in the same program; the ratio is
/// median(figure) / median(baseline) of real time per item over the
/// repetitions, and must be <= `target`. A benchmark that reports items
/// (`State::SetItemsProcessed`) is timed per item, otherwise per iteration.
/// Names are as Google Benchmark prints them without repetition suffixes, for
/// example "BM_Draw/100000". A row whose benchmarks did not run misses, unless
/// `--benchmark_filter` chose a subset.
void CompareWith(int row, std::string what, std::string figure, std::string baseline,
                 double target);

/// As CompareWith, against whichever of `baselines` (ways of doing the same
/// work) has the lowest median in this run; the row names the one chosen.
/// The row misses when any of them did not run.
void CompareWithFastest(int row, std::string what, std::string figure,
                        std::vector<std::string> baselines, double target);

/// A ratio printed for information, as CompareWith prints it but with no
/// target: it never makes the program fail, unless its benchmarks did not run.
void ShowRatio(int row, std::string what, std::string figure, std::string baseline);

/// A figure not timed by Google Benchmark (for example bytes per frame),
/// printed in the same table; it must be <= `limit`. May be called from a
/// benchmark body; the last value reported for a row counts.
void ReportValue(int row, std::string what, double value, std::string unit, double limit);

/// True when the program was started with --smoke: benchmarks may then build
/// smaller fixtures, since no ratio of a smoke run is judged.
bool SmokeRun();

/// Use instead of BENCHMARK_MAIN(): runs the benchmarks (repetitions default
/// to 5, in random interleaving so that drift hits figure and baseline alike),
/// then prints one line per row, ordered by row:
///   "#ROW WHAT: figure F, baseline B, ratio R (spread LO-HI), target <= T: ok"
/// (or "MISSED"; "baseline B (NAME)" when the fastest of several was chosen;
/// "for information" in place of the target and verdict); the spread is the lowest and highest ratio of figure and
/// baseline taken repetition by repetition. Returns 1 when any row missed,
/// unless --smoke was given (one short repetition, never fails on ratios or
/// values, still fails on a row naming a benchmark that never ran), and 2 for
/// an unknown command-line flag.
int RunAndCompare(int argc, char** argv);

} // namespace bench

#endif
