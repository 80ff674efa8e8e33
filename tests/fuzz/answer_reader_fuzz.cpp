// The answer reader's quick paths against the plain reading, on any bytes as the answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extraction/music_list.h"
#include "support/plain_reading.h"

// Both readings must find the same pieces with the same four fields and the same completeness. A
// difference traps, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string answer(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> pieces = SongPieces(answer);
  const std::vector<std::vector<std::string>> plain = PlainReading(answer);
  // Compared before the loop, which uses one index for both vectors and would otherwise run past
  // the shorter one.
  if (pieces.size() != plain.size()) __builtin_trap();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const SongFields song = ReadSongPiece(pieces[i]);
    const std::vector<std::string> row = {song.singer, song.song_name, song.address, song.note,
                                          song.IsComplete() ? "song" : ""};
    if (row != plain[i]) __builtin_trap();
  }
  return 0;
}
