#pragma once
// Byte-string helpers in the program's own terms: positions count bytes from 1 and a failed
// search gives -1. Out-of-range arguments never read outside the text; see each helper.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// A byte string in the GBK code page, compared byte by byte.
using Text = std::string;

namespace text {

inline int Length(std::string_view t) {
  return static_cast<int>(t.size());
}

// First occurrence of `sought` at or after byte `start`; -1 when none. A start before byte 1
// searches from byte 1; an empty `sought` is found at `start` when that lies within the text.
int Find(std::string_view t, std::string_view sought, int start = 1);

// `length` bytes from byte `start`, cut short at the end of the text. A negative length or a
// start before byte 1 or past the end gives the empty text.
std::string_view Middle(std::string_view t, int start, int length);

// Every occurrence of `old_part`, searched left to right from byte 1, replaced by `new_part`.
Text Replace(std::string_view t, std::string_view old_part, std::string_view new_part);

// The pieces between separators, in order; n separators give n + 1 pieces (some maybe empty),
// so the empty text is one empty piece.
std::vector<std::string_view> Split(std::string_view t, std::string_view separator);

Text Concatenate(std::initializer_list<std::string_view> parts);

inline bool Equal(std::string_view a, std::string_view b) {
  return a == b;
}

Text FromNumber(long long number);

// Calls `visit` with the 0-based offset of each `byte` in `t`, in order, until it returns false.
// Meanwhile marks in `blocks` each 16-byte block that holds `other` and was passed before the
// end: bit k for bytes 16k to 16k + 15, bit 63 for every block from the 63rd on. Sixteen bytes
// at a time: far cheaper than a memchr call per hit when hits are dense.
template <typename Visit>
void ForEachByteMarkingBlocks(std::string_view t, char byte, char other, std::uint64_t& blocks,
                              Visit visit) {
  const auto mark = [&blocks](size_t offset) {
    blocks |= std::uint64_t{1} << std::min<size_t>(offset / 16, 63);
  };
  size_t base = 0;
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi8(byte);
  const __m128i marked = _mm_set1_epi8(other);
  for (; base + 16 <= t.size(); base += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + base));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, marked)) != 0) mark(base);
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    for (; hits != 0; hits &= hits - 1) {
      if (!visit(base + static_cast<size_t>(__builtin_ctz(hits)))) return;
    }
  }
#endif
  for (; base < t.size(); ++base) {
    if (t[base] == other) mark(base);
    if (t[base] == byte && !visit(base)) return;
  }
}

// Calls `visit` with the 0-based offset of each `byte` in `t`, in order, until it returns false.
template <typename Visit>
void ForEachByte(std::string_view t, char byte, Visit visit) {
  std::uint64_t unused = 0;
  ForEachByteMarkingBlocks(t, byte, byte, unused, visit);
}

// Whether any block marked by ForEachByteMarkingBlocks overlaps bytes [from, from + length).
inline bool AnyBlockMarked(std::uint64_t blocks, size_t from, size_t length) {
  if (length == 0) return false;
  const size_t first = std::min<size_t>(from / 16, 63);
  const size_t last = std::min<size_t>((from + length - 1) / 16, 63);
  const std::uint64_t upto_last =
      last == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last + 1)) - 1;
  const std::uint64_t below_first = (std::uint64_t{1} << first) - 1;
  return (blocks & upto_last & ~below_first) != 0;
}

}  // namespace text
