#include "extraction/decode_entities.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "extraction/byte_scan.h"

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

// The digit's value, or a value above 9 for any other byte.
unsigned Digit(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// Which of the nineteen sequences starts at `at` (an '&'). The step order matters only when a
// step's result can help form a later step's sequence: "&#38;" and "&#59;" put back a byte of a
// sequence, and removing a line-break pair joins its neighbours; those are Unsafe when the
// result could form a sequence.
[[gnu::always_inline]] inline Match MatchAt(std::string_view field, size_t at) {
  // Every sequence is "&#", two or three digits without a leading zero, then ';'.
  const size_t room = field.size() - at;
  if (room < 5 || field[at + 1] != '#') return {};
  const unsigned first = Digit(field[at + 2]);
  const unsigned second = Digit(field[at + 3]);
  if (first - 1 > 8 || second > 9) return {};
  unsigned number = first * 10 + second;
  size_t length = 5;
  if (field[at + 4] != ';') {
    const unsigned third = Digit(field[at + 4]);
    if (third > 9 || room < 6 || field[at + 5] != ';') return {};
    number = number * 10 + third;
    length = 6;
  }
  if (number == 38 || number == 59) return {Reference::Unsafe, length};
  if (number == 13 && field.substr(at, kLineBreakPair.size()) == kLineBreakPair) {
    const size_t after = at + kLineBreakPair.size();
    // A joined sequence would need its second byte or a later one ('#', a digit, ';') here.
    if (after < field.size() &&
        (field[after] == '#' || field[after] == ';' || Digit(field[after]) <= 9)) {
      return {Reference::Unsafe, kLineBreakPair.size()};
    }
    return {Reference::LineBreakPair, kLineBreakPair.size()};
  }
  if (number < kSingleReferences.size() && kSingleReferences[number] != 0) {
    return {Reference::Single, length, kSingleReferences[number]};
  }
  return {};
}

// Fields up to this size are decoded in one pass on the stack; longer ones take the nineteen
// steps. The buffer has room for whole 32-byte copies past the end.
constexpr size_t kRoom = 512;
constexpr size_t kCopyBlock = 32;
using DecodeBuffer = std::array<char, kRoom + kCopyBlock>;

// Copies the `count` bytes at `source` to `target`, which has room for kCopyBlock of them; a
// short run in one fixed-size copy when the source has that many bytes before `source_end`.
void CopyRun(char* target, const char* source, size_t count, const char* source_end) {
  if (count <= kCopyBlock && static_cast<size_t>(source_end - source) >= kCopyBlock) {
    std::memcpy(target, source, kCopyBlock);
  } else {
    std::memcpy(target, source, count);
  }
}

// One pass, left to right, over the '&' offsets `for_each_ampersand` visits, when no step can
// feed a later one: then the nineteen steps come to the same as replacing each sequence where it
// stands. The decoded bytes go to `decoded`; nullopt when the pass does not apply. The field's
// bytes may be read up to `readable_end`.
template <typename ForEachAmpersand>
std::optional<size_t> DecodeInOnePass(std::string_view field, const char* readable_end,
                                      ForEachAmpersand for_each_ampersand, DecodeBuffer& decoded) {
  if (field.size() > kRoom) return std::nullopt;
  size_t write = 0;
  size_t read = 0;
  bool safe = true;
  for_each_ampersand([&](size_t at) {
    if (at < read) return true;  // the second half of a line-break pair
    const Match match = MatchAt(field, at);
    if (match.kind == Reference::None) return true;
    if (match.kind == Reference::Unsafe) {
      safe = false;
      return false;
    }
    CopyRun(decoded.data() + write, field.data() + read, at - read, readable_end);
    write += at - read;
    if (match.kind == Reference::Single) decoded[write++] = match.byte;
    read = at + match.length;
    return true;
  });
  if (!safe) return std::nullopt;
  std::memcpy(decoded.data() + write, field.data() + read, field.size() - read);
  return write + field.size() - read;
}

void DecodeInSteps(Text& field) {
  for (const auto& [sequence, replacement] : kReplacements) {
    if (field.find(sequence) != Text::npos) field = text::Replace(field, sequence, replacement);
  }
}

}  // namespace

void DecodeEntities(Text& field) {
  DecodeBuffer decoded;  // no initialiser: written as the pass goes
  const auto each_ampersand = [&field](auto visit) { byte_scan::ForEachByte(field, '&', visit); };
  if (const std::optional<size_t> size =
          DecodeInOnePass(field, field.data() + field.size(), each_ampersand, decoded)) {
    field.assign(decoded.data(), *size);
    return;
  }
  DecodeInSteps(field);
}

Text DecodedEntities(std::string_view text, size_t from, size_t length,
                     std::span<const std::uint64_t> ampersands) {
  const std::string_view field = text.substr(from, length);
  if (field.empty()) return Text();
  const size_t end = from + field.size();
  if (ampersands.size() * 64 < end) {
    Text decoded(field);
    DecodeEntities(decoded);
    return decoded;
  }
  // The field's bits: those of its first and last stretch trimmed to it.
  const size_t first = from / 64;
  const size_t last = (end - 1) / 64;
  const auto bits = [&](size_t stretch) {
    std::uint64_t mask = ampersands[stretch];
    if (stretch == first) mask &= ~std::uint64_t{0} << (from % 64);
    if (stretch == last && end % 64 != 0) mask &= (std::uint64_t{1} << (end % 64)) - 1;
    return mask;
  };
  bool any = false;
  for (size_t stretch = first; stretch <= last && !any; ++stretch) any = bits(stretch) != 0;
  if (!any) return Text(field);
  const auto each_ampersand = [&](auto visit) {
    for (size_t stretch = first; stretch <= last; ++stretch) {
      for (std::uint64_t mask = bits(stretch); mask != 0; mask &= mask - 1) {
        if (!visit(stretch * 64 + static_cast<size_t>(__builtin_ctzll(mask)) - from)) return;
      }
    }
  };
  DecodeBuffer decoded;  // no initialiser: written as the pass goes
  if (const std::optional<size_t> size =
          DecodeInOnePass(field, text.data() + text.size(), each_ampersand, decoded))
    return Text(decoded.data(), *size);
  Text steps(field);
  DecodeInSteps(steps);
  return steps;
}
