#include "extraction/decode_entities.h"

#include <array>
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
  struct Found {  // no initialisers: the array below is filled as it goes
    size_t at;
    size_t length;
    char byte;  // 0 for the line-break pair, which leaves nothing
  };
  // Room for the references of any usual field; a field with more takes the nineteen steps.
  constexpr size_t kRoom = 48;
  std::array<Found, kRoom> found;
  size_t count = 0;
  bool safe = true;
  size_t skip_until = 0;  // the rest of a line-break pair is no sequence of its own
  text::ForEachByte(field, '&', [&](size_t at) {
    if (at < skip_until) return true;
    const Match match = MatchAt(field, at);
    if (match.kind == Reference::None) return true;
    if (match.kind == Reference::Unsafe || count == kRoom) {
      safe = false;
      return false;
    }
    found[count++] = {at, match.length, match.kind == Reference::Single ? match.byte : '\0'};
    skip_until = at + match.length;
    return true;
  });
  if (!safe) return false;
  // Decoding only shortens, so it can write over what it has already read.
  // The runs between references are short: a plain loop beats a call per run.
  char* const bytes = field.data();
  size_t read = 0;
  size_t write = 0;
  for (size_t i = 0; i < count; ++i) {
    while (read < found[i].at) bytes[write++] = bytes[read++];
    if (found[i].byte != '\0') bytes[write++] = found[i].byte;
    read = found[i].at + found[i].length;
  }
  if (count == 0) return true;
  while (read < field.size()) bytes[write++] = bytes[read++];
  field.resize(write);
  return true;
}

}  // namespace

void DecodeEntities(Text& field) {
  if (DecodeInOnePass(field)) return;
  for (const auto& [sequence, replacement] : kReplacements) {
    if (field.find(sequence) != Text::npos) field = text::Replace(field, sequence, replacement);
  }
}
