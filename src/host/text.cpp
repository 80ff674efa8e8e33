/*
 * Searches, cuts and joins byte strings, translating between 1-based positions outside and 0-based
 * offsets inside. Find, Replace and Split share the memmem search; Middle and Split return views
 * into the caller's bytes, which must outlive them.
 */
#include "host/text.h"

#include <cstring>

namespace text {

namespace {
// memmem is far quicker than std::string_view::find on long answers.
const char* Search(std::string_view haystack, std::string_view needle) {
  return static_cast<const char*>(
      memmem(haystack.data(), haystack.size(), needle.data(), needle.size()));
}
}  // namespace

// In "abcabc", seeking "bc" from 3 searches "cabc"; the hit is measured from the start of `t`,
// offset 4, and gives 5.
int Find(std::string_view t, std::string_view sought, int start) {
  if (start < 1) start = 1;
  const auto from = static_cast<size_t>(start - 1);
  if (from > t.size()) return -1;
  if (sought.empty()) return from < t.size() ? start : -1;
  const char* hit = Search(t.substr(from), sought);
  return hit == nullptr ? -1 : static_cast<int>(hit - t.data()) + 1;
}

std::string_view Middle(std::string_view t, int start, int length) {
  if (length < 0 || start < 1 || static_cast<size_t>(start) > t.size()) return {};
  return t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
}

// The search resumes behind each match, so inserted text is never searched again: "a" to "aa"
// turns "aba" into "aabaa" and ends.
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
  // An empty separator would match without advancing `t`, and the loop would never end.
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
  // Summing the sizes first lets one reservation hold the whole result.
  size_t total = 0;
  for (auto part : parts) total += part.size();
  Text result;
  result.reserve(total);
  for (auto part : parts) result.append(part);
  return result;
}

Text FromNumber(long long number) { return std::to_string(number); }

}  // namespace text
