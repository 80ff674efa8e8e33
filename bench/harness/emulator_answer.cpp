/*
 * Runs the emulator script through a shell and collects its standard output, afresh for each read
 * or once per process for the kept copy.
 */
#include "emulator_answer.h"

#include <cstdio>

std::string ReadBenchmarkAnswer() {
  const std::string command =
      "python3 '" QZ_SOURCE_DIR "/tools/qz_emulator.py' --print-answer 10003";
  std::string answer;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return answer;
  char block[65536];
  while (const std::size_t size = std::fread(block, 1, sizeof block, pipe)) {
    answer.append(block, size);
  }
  // A nonzero exit discards whatever was read, so a partial answer never passes for a whole one.
  if (pclose(pipe) != 0) answer.clear();
  if (answer.empty()) std::fprintf(stderr, "no answer from: %s\n", command.c_str());
  return answer;
}

const std::string& BenchmarkAnswer() {
  static const std::string answer = ReadBenchmarkAnswer();
  return answer;
}
