#pragma once
// Byte-string helpers in the program's own terms: positions count bytes from 1 and a failed
// search gives -1. Out-of-range arguments never read outside the text; see each helper.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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

Text FromNumber(long long number);

}  // namespace text
