#pragma once
// The 10,000-song answer the emulator serves for 10003 (tools/qz_emulator.py --print-answer), so
// that the benchmarks that parse and fill a list in hand measure the very bytes the fetch
// benchmarks download from it.

#include <string>

inline constexpr int kBenchmarkSongs = 10000;

// The answer's bytes, read from the emulator each call; empty (and said on stderr) when it failed.
std::string ReadBenchmarkAnswer();
// The same, read once and kept.
const std::string& BenchmarkAnswer();
