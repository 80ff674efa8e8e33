#pragma once
// Scans of the answer sixty-four bytes at a time, for the reader of the music list: one
// unpredictable branch per stretch rather than one per byte or per search call.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace byte_scan {

// Bit k set where byte k of the 64 bytes at `p` is `byte`.
inline std::uint64_t ByteMask64(const char* p, char byte) {
  std::uint64_t mask = 0;
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi8(byte);
  for (int i = 0; i < 4; ++i) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    mask |= static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted))))
            << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(p[i] == byte) << i;
#endif
  return mask;
}

// Calls `visit` with the 0-based offset of each `byte` in `t`, in order, until it returns false.
// Meanwhile sets bit k of `others[i]` where byte 64i + k is `other`, for each stretch of 64
// bytes reached (the one that stops the visits included) while `i` is within `others`, and
// returns how many elements it set. Sixty-four bytes at a time: one unpredictable branch per
// stretch rather than one per sixteen bytes.
template <typename Visit>
size_t ForEachByteMasking(std::string_view t, char byte, char other,
                          std::span<std::uint64_t> others, Visit visit) {
  size_t stretch = 0;
  for (size_t base = 0; base < t.size(); base += 64, ++stretch) {
    const char* bytes = t.data() + base;
    std::uint64_t valid = ~std::uint64_t{0};
    char padded[64];
    if (t.size() - base < 64) {
      // The last short stretch is read from a copy: nothing past the text is read.
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, bytes, t.size() - base);
      bytes = padded;
      valid = (std::uint64_t{1} << (t.size() - base)) - 1;
    }
    if (stretch < others.size()) others[stretch] = ByteMask64(bytes, other) & valid;
    for (std::uint64_t hits = ByteMask64(bytes, byte) & valid; hits != 0; hits &= hits - 1) {
      if (!visit(base + static_cast<size_t>(__builtin_ctzll(hits))))
        return std::min(stretch + 1, others.size());
    }
  }
  return std::min(stretch, others.size());
}

// Calls `visit` with the 0-based offset of each occurrence of `sought` (not empty) in `t`, each
// searched from the end of the one before, as repeated Find calls would find them. Candidates
// are the starts where the first and the last byte match, sixty-four starts at a time: for
// texts with many occurrences, far cheaper than a search call per occurrence.
template <typename Visit>
void ForEachOccurrence(std::string_view t, std::string_view sought, Visit visit) {
  if (sought.empty() || sought.size() > t.size()) return;
  const size_t last = sought.size() - 1;
  const size_t starts = t.size() - last;  // the possible starts are 0 to starts - 1
  size_t next = 0;                        // where the search goes on after an occurrence
  for (size_t base = 0; base < starts; base += 64) {
    const char* firsts = t.data() + base;
    const char* lasts = firsts + last;
    std::uint64_t valid = ~std::uint64_t{0};
    char padded[2][64];
    if (base + last + 64 > t.size()) {
      // Near the end both stretches are read from copies: nothing past the text is read.
      const size_t count = std::min<size_t>(64, starts - base);
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded[0], firsts, std::min<size_t>(64, t.size() - base));
      std::memcpy(padded[1], lasts, count);
      firsts = padded[0];
      lasts = padded[1];
      if (count < 64) valid = (std::uint64_t{1} << count) - 1;
    }
    for (std::uint64_t candidates =
             ByteMask64(firsts, sought.front()) & ByteMask64(lasts, sought.back()) & valid;
         candidates != 0; candidates &= candidates - 1) {
      const size_t start = base + static_cast<size_t>(__builtin_ctzll(candidates));
      if (start < next || t.compare(start, sought.size(), sought) != 0) continue;
      visit(start);
      next = start + sought.size();
    }
  }
}

// Calls `visit` with the 0-based offset of each `byte` in `t`, in order, until it returns false.
template <typename Visit>
void ForEachByte(std::string_view t, char byte, Visit visit) {
  ForEachByteMasking(t, byte, byte, {}, visit);
}

}  // namespace byte_scan
