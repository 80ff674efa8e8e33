// The cutting of a 10,000-song answer into cell texts, against one memmem pass over the same
// bytes. `qzbench parse [benchmark flags]` prints parse_ratio_vs_memmem (fastest repetitions)
// after Google Benchmark's table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emulator_answer.h"
#include "extraction/music_list.h"
#include "host/song_row.h"
#include "measurements.h"

namespace {

const std::string& Answer() {
  return BenchmarkAnswer();
}

// What the worker hands to the window: every row's five cells.
std::vector<SongRow> CellTexts(std::string_view answer) {
  const std::vector<std::string_view> pieces = SongPieces(answer);
  std::vector<SongRow> rows;
  rows.reserve(pieces.size());
  for (const std::string_view piece : pieces) {
    SongFields song = ReadSongPiece(piece);
    if (!song.IsComplete()) continue;
    // The cells in SongColumn's order, moved in rather than assigned over empty ones.
    static_assert(
        static_cast<int>(SongColumn::Id) == 0 && static_cast<int>(SongColumn::SongName) == 1 &&
        static_cast<int>(SongColumn::Singer) == 2 && static_cast<int>(SongColumn::Address) == 3 &&
        static_cast<int>(SongColumn::Note) == 4);
    // FromNumber takes the long long of std::to_string.
    rows.push_back(SongRow{
        {text::FromNumber(static_cast<long long>(rows.size()) + 1),  // NOLINT(google-runtime-int)
         std::move(song.song_name), std::move(song.singer), std::move(song.address),
         std::move(song.note)}});
  }
  return rows;
}

int CountWithMemmem(std::string_view answer, std::string_view sought) {
  int count = 0;
  const char* at = answer.data();
  const char* const end = answer.data() + answer.size();
  while (const void* hit =
             memmem(at, static_cast<size_t>(end - at), sought.data(), sought.size())) {
    ++count;
    at = static_cast<const char*>(hit) + sought.size();
  }
  return count;
}

void BM_Parse10k(benchmark::State& state) {
  const std::string& answer = Answer();
  for (auto _ : state) {
    std::vector<SongRow> rows = CellTexts(answer);
    benchmark::DoNotOptimize(rows.data());
    if (rows.size() != 10000) state.SkipWithError("not 10,000 rows");
    // The window keeps the cells; letting them go is no part of making them.
    state.PauseTiming();
    rows = {};
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

void BM_MemmemPass(benchmark::State& state) {
  const std::string& answer = Answer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(CountWithMemmem(answer, kSongSeparator));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}

double Fastest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

// Many short repetitions of fixed size (about 0.1 s each), after a warm-up (see main), taken in
// random order between the two, so that both meet the same moments of a shared machine. The
// figure compares the fastest repetitions: the machine's other work only ever adds time, and a
// median still moves with how busy the machine was during the run.
constexpr int kRepetitions = 30;
BENCHMARK(BM_Parse10k)
    ->Iterations(30)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_MemmemPass)
    ->Iterations(90)
    ->Repetitions(kRepetitions)
    ->ComputeStatistics("min", Fastest)
    ->ReportAggregatesOnly(true);

// Keeps the fastest CPU time of each benchmark (steadier than wall time on a shared machine)
// while the console shows the usual table.
class FastestCollector : public benchmark::ConsoleReporter {
 public:
  FastestCollector() : ConsoleReporter(OO_Tabular) {}  // no colours: the output goes to logs
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "min") {
        fastest[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> fastest;
};

}  // namespace

int Parse(int argc, char** argv) {
  // Interleaved unless asked otherwise: later flags win.
  std::vector<char*> arguments(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  arguments.insert(arguments.begin() + 1, interleave);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (Answer().empty()) return 1;
  std::printf("answer: %zu bytes, %d separators\n", Answer().size(),
              CountWithMemmem(Answer(), kSongSeparator));
  // Warm-up: the allocator's free lists and the caches as the repetitions will find them.
  for (int round = 0; round < 10; ++round) {
    benchmark::DoNotOptimize(CellTexts(Answer()).data());
    benchmark::DoNotOptimize(CountWithMemmem(Answer(), kSongSeparator));
  }
  FastestCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  const double parse = collector.fastest["BM_Parse10k"];
  const double memmem_pass = collector.fastest["BM_MemmemPass"];
  if (parse > 0 && memmem_pass > 0) {
    std::printf("\nparse_ratio_vs_memmem: %.2f\n", parse / memmem_pass);
  }
  return 0;
}
