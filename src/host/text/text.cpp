/*
 * Offers byte-string helpers with 1-based positions over 0-based offsets. Find, Replace and Split
 * all go through Search, which picks an SSE2 filter for short needles where available and memmem
 * otherwise. Middle and Split copy nothing: their views hold only as long as the caller's bytes.
 */
#include "host/text/text.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace text {

namespace {
#ifdef __SSE2__
// Blocks of sixteen candidate starts, kept where both the first and the last byte of `needle`
// match, then compared whole. Quicker than memmem for the short markers the answers are cut at;
// a short needle bounds the cost of the rare false candidate.
constexpr size_t kLongestFilteredNeedle = 32;

// Needs a needle of at least two bytes: with one, `last - 1` below would wrap to a huge length.
const char* FilteredSearch(std::string_view haystack, std::string_view needle) {
  const size_t last = needle.size() - 1;
  const __m128i first_byte = _mm_set1_epi8(needle.front());
  const __m128i last_byte = _mm_set1_epi8(needle.back());
  size_t start = 0;
  // The bound keeps the second load, `last` bytes further on, inside the haystack. With 40 bytes
  // and a needle of 4, blocks start at 0 and 16; 32 + 3 + 16 is past the end.
  for (; start + last + 16 <= haystack.size(); start += 16) {
    const char* block = haystack.data() + start;
    const __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i lasts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + last));
    auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(firsts, first_byte), _mm_cmpeq_epi8(lasts, last_byte))));
    // Clears the lowest set bit each round, so candidates are tried left to right and the first
    // match returned is the leftmost.
    for (; candidates != 0; candidates &= candidates - 1) {
      const char* candidate = block + __builtin_ctz(candidates);
      // The first and last bytes already match, so only those between are compared; for a two-byte
      // needle that is none.
      if (std::memcmp(candidate + 1, needle.data() + 1, last - 1) == 0) return candidate;
    }
  }
  // Every start before `start` has been ruled out, so memmem need only look at the tail too short
  // for a full block.
  const auto rest = static_cast<const char*>(
      memmem(haystack.data() + start, haystack.size() - start, needle.data(), needle.size()));
  return rest;
}
#endif

const char* Search(std::string_view haystack, std::string_view needle) {
#ifdef __SSE2__
  if (needle.size() >= 2 && needle.size() <= kLongestFilteredNeedle) {
    return FilteredSearch(haystack, needle);
  }
#endif
  // memmem is far quicker than std::string_view::find on long answers.
  return static_cast<const char*>(
      memmem(haystack.data(), haystack.size(), needle.data(), needle.size()));
}
}  // namespace

// The hit is measured from the start of `t`, not of the searched part: "bc" in "abcabc" from 3 is
// at offset 4, so 5.
int Find(std::string_view t, std::string_view sought, int start) {
  if (start < 1) start = 1;
  const auto from = static_cast<size_t>(start - 1);
  if (from > t.size()) return -1;
  if (sought.empty()) return from < t.size() ? start : -1;
  const char* hit = Search(t.substr(from), sought);
  return hit == nullptr ? -1 : static_cast<int>(hit - t.data()) + 1;
}

// Asking for 10 bytes from byte 3 of "abcd" gives "cd", since substr stops at the end.
std::string_view Middle(std::string_view t, int start, int length) {
  if (length < 0 || start < 1 || static_cast<size_t>(start) > t.size()) return {};
  return t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
}

// Matches do not overlap: replacing "aa" by "b" in "aaa" takes the first two bytes and gives "ba".
Text Replace(std::string_view t, std::string_view old_part, std::string_view new_part) {
  if (old_part.empty()) return Text(t);
  Text result;
  result.reserve(t.size());
  while (const char* hit = Search(t, old_part)) {
    const auto offset = static_cast<size_t>(hit - t.data());
    result.append(t.substr(0, offset)).append(new_part);
    t.remove_prefix(offset + old_part.size());
  }
  result.append(t);
  return result;
}

std::vector<std::string_view> Split(std::string_view t, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // Guards the loop below, which moves on only by the separator's length plus the hit's offset.
  if (separator.empty()) {
    pieces.push_back(t);
    return pieces;
  }
  while (const char* hit = Search(t, separator)) {
    const auto offset = static_cast<size_t>(hit - t.data());
    pieces.push_back(t.substr(0, offset));
    t.remove_prefix(offset + separator.size());
  }
  pieces.push_back(t);
  return pieces;
}

Text Concatenate(std::initializer_list<std::string_view> parts) {
  size_t total = 0;
  for (auto part : parts) total += part.size();
  Text result;
  result.reserve(total);
  for (auto part : parts) result.append(part);
  return result;
}

Text FromNumber(long long number) {
  return std::to_string(number);
}

}  // namespace text
