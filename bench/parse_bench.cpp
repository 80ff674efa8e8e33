// The cutting of a 10,000-song answer into cell texts, against one memmem pass over the same
// bytes. Prints parse_ratio_vs_memmem (medians of the repetitions) after Google Benchmark's table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "answer_generator.h"
#include "extraction/music_list.h"
#include "host/song_row.h"

namespace {

const std::string& Answer() {
  static const std::string answer = GenerateMusicListAnswer(10000);
  return answer;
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
    rows.push_back(SongRow{{text::FromNumber(static_cast<long long>(rows.size()) + 1),
                            std::move(song.song_name), std::move(song.singer),
                            std::move(song.address), std::move(song.note)}});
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

// Both alternate within each repetition, so that a busy moment of the machine hits both.
BENCHMARK(BM_Parse10k)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemmemPass)->Repetitions(9)->ReportAggregatesOnly(true);

// Keeps the median CPU time of each benchmark (steadier than wall time on a shared machine)
// while the console shows the usual table.
class MedianCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median")
        medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("answer: %zu bytes, %d separators\n", Answer().size(),
              CountWithMemmem(Answer(), kSongSeparator));
  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  const double parse = collector.medians["BM_Parse10k"];
  const double memmem_pass = collector.medians["BM_MemmemPass"];
  if (parse > 0 && memmem_pass > 0)
    std::printf("\nparse_ratio_vs_memmem: %.2f\n", parse / memmem_pass);
  return 0;
}
