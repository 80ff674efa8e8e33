// The entity decoding against the nineteen replacements applied in turn, on any bytes as the
// field: alone, and cut out of the whole input with its '&' bytes given as the reader gives them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "extraction/decode_entities.h"
#include "support/plain_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  Text decoded = input;
  DecodeEntities(decoded);
  if (decoded != PlainDecoding(input)) __builtin_trap();

  if (size < 4) return 0;
  // The input's own edge bytes place the field, so the fuzzer steers where it starts and ends.
  const std::size_t from = (data[0] | data[1] << 8) % (size + 1);
  const std::size_t length = (data[size - 1] | data[size - 2] << 8) % (size - from + 1);
  std::vector<std::uint64_t> ampersands((size + 63) / 64);
  for (std::size_t i = 0; i < size; ++i) {
    ampersands[i / 64] |= static_cast<std::uint64_t>(input[i] == '&') << (i % 64);
  }
  // The reader marks only a piece's first stretches; past them the decoder searches itself.
  const std::size_t marked =
      data[2] % 2 == 0 ? ampersands.size() : data[3] % (ampersands.size() + 1);
  const Text field = DecodedEntities(input, from, length, std::span(ampersands.data(), marked));
  if (field != PlainDecoding(input.substr(from, length))) __builtin_trap();
  return 0;
}
