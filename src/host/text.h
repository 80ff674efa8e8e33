#pragma once
// Byte-string helpers in the program's own terms: positions count bytes from 1 and a failed
// search gives -1. Out-of-range arguments never read outside the text; see each helper.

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

// Calls `visit` with the 0-based offset of each byte of `t` that is `a` or `b`, in order, until
// it returns false. Sixteen bytes at a time: far cheaper than a memchr call per hit when hits
// are dense.
template <typename Visit>
void ForEachByteOf(std::string_view t, char a, char b, Visit visit) {
  size_t base = 0;
#ifdef __SSE2__
  const __m128i wanted_a = _mm_set1_epi8(a);
  const __m128i wanted_b = _mm_set1_epi8(b);
  for (; base + 16 <= t.size(); base += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + base));
    auto hits = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, wanted_a), _mm_cmpeq_epi8(block, wanted_b))));
    for (; hits != 0; hits &= hits - 1) {
      if (!visit(base + static_cast<size_t>(__builtin_ctz(hits)))) return;
    }
  }
#endif
  for (; base < t.size(); ++base) {
    if ((t[base] == a || t[base] == b) && !visit(base)) return;
  }
}

template <typename Visit>
void ForEachByte(std::string_view t, char byte, Visit visit) {
  ForEachByteOf(t, byte, byte, visit);
}

}  // namespace text
