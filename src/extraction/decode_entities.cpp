#include "extraction/decode_entities.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

using Replacement = std::pair<std::string_view, std::string_view>;

constexpr std::array<Replacement, 19> kReplacements{{
    {"&#58;", ":"}, {"&#46;", "."},  {"&#95;", "_"},     {"&#32;", " "}, {"&#37;", "%"},
    {"&#45;", "-"}, {"&#126;", "~"}, {"&#13;&#10;", ""}, {"&#36;", "$"}, {"&#42;", "*"},
    {"&#40;", "("}, {"&#41;", ")"},  {"&#33;", "!"},     {"&#96;", "`"}, {"&#38;", "&"},
    {"&#59;", ";"}, {"&#63;", "?"},  {"&#61;", "="},     {"&#39;", "'"},
}};

// The byte each of the single references stands for, by its number; 0 for the others.
constexpr std::array<char, 128> SingleReferences() {
  std::array<char, 128> table{};
  for (const auto& [sequence, replacement] : kReplacements) {
    if (replacement.size() != 1) continue;
    int number = 0;
    for (const char digit : sequence.substr(2, sequence.size() - 3))
      number = number * 10 + (digit - '0');
    table[static_cast<size_t>(number)] = replacement[0];
  }
  return table;
}
constexpr std::array<char, 128> kSingleReferences = SingleReferences();
constexpr std::string_view kLineBreakPair = "&#13;&#10;";

enum class Reference { None, Single, LineBreakPair, Unsafe };

struct Match {
  Reference kind = Reference::None;
  size_t length = 0;
  char byte = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Which of the nineteen sequences starts at `at` (an '&'). The step order matters only when a
// step's result can help form a later step's sequence: "&#38;" and "&#59;" put back a byte of a
// sequence, and removing a line-break pair joins its neighbours; those are Unsafe when the
// result could form a sequence.
Match MatchAt(std::string_view field, size_t at) {
  size_t end = at + 2;
  if (end > field.size() || field[at + 1] != '#') return {};
  int number = 0;
  while (end < field.size() && IsDigit(field[end]) && end - at < 5) {
    number = number * 10 + (field[end] - '0');
    ++end;
  }
  // Every sequence's number has two or three digits and no leading zero.
  if (end - at < 4 || field[at + 2] == '0' || end >= field.size() || field[end] != ';') return {};
  const size_t length = end + 1 - at;
  if (number == 38 || number == 59) return {Reference::Unsafe, length};
  if (number == 13 && field.substr(at, kLineBreakPair.size()) == kLineBreakPair) {
    const size_t after = at + kLineBreakPair.size();
    // A joined sequence would need its second byte or a later one ('#', a digit, ';') here.
    if (after < field.size() &&
        (field[after] == '#' || field[after] == ';' || IsDigit(field[after]))) {
      return {Reference::Unsafe, kLineBreakPair.size()};
    }
    return {Reference::LineBreakPair, kLineBreakPair.size()};
  }
  if (number < static_cast<int>(kSingleReferences.size()) && kSingleReferences[number] != 0) {
    return {Reference::Single, length, kSingleReferences[number]};
  }
  return {};
}

// One pass, left to right, when no step can feed a later one: then the nineteen steps come to
// the same as replacing each sequence where it stands. False, with `field` untouched, otherwise.
bool DecodeInOnePass(Text& field) {
  // The result goes to the stack first, so that the field stays whole until the pass knows it
  // may be decoded this way; longer fields take the nineteen steps.
  constexpr size_t kRoom = 512;
  if (field.size() > kRoom) return false;
  std::array<char, kRoom> decoded;  // no initialiser: written as the pass goes
  size_t write = 0;
  size_t read = 0;
  bool safe = true;
  text::ForEachByte(field, '&', [&](size_t at) {
    if (at < read) return true;  // the second half of a line-break pair
    const Match match = MatchAt(field, at);
    if (match.kind == Reference::None) return true;
    if (match.kind == Reference::Unsafe) {
      safe = false;
      return false;
    }
    std::memcpy(decoded.data() + write, field.data() + read, at - read);
    write += at - read;
    if (match.kind == Reference::Single) decoded[write++] = match.byte;
    read = at + match.length;
    return true;
  });
  if (!safe) return false;
  if (read == 0) return true;  // no sequence at all
  std::memcpy(decoded.data() + write, field.data() + read, field.size() - read);
  write += field.size() - read;
  field.assign(decoded.data(), write);
  return true;
}

}  // namespace

void DecodeEntities(Text& field) {
  if (DecodeInOnePass(field)) return;
  for (const auto& [sequence, replacement] : kReplacements) {
    if (field.find(sequence) != Text::npos) field = text::Replace(field, sequence, replacement);
  }
}
