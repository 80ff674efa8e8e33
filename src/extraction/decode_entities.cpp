#include "extraction/decode_entities.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

using Replacement = std::pair<std::string_view, std::string_view>;

constexpr std::array<Replacement, 19> kReplacements{{
    {"&#58;", ":"},
    {"&#46;", "."},
    {"&#95;", "_"},
    {"&#32;", " "},
    {"&#37;", "%"},
    {"&#45;", "-"},
    {"&#126;", "~"},
    {"&#13;&#10;", ""},
    {"&#36;", "$"},
    {"&#42;", "*"},
    {"&#40;", "("},
    {"&#41;", ")"},
    {"&#33;", "!"},
    {"&#96;", "`"},
    {"&#38;", "&"},
    {"&#59;", ";"},
    {"&#63;", "?"},
    {"&#61;", "="},
    {"&#39;", "'"},
}};

}  // namespace

void DecodeEntities(Text& field) {
  // Every sequence starts with '&' and none produces one except "&#38;", whose own '&' was
  // there before: without an '&' no step can change anything.
  if (field.find('&') == Text::npos) return;
  for (const auto& [sequence, replacement] : kReplacements) {
    if (field.find(sequence) != Text::npos) field = text::Replace(field, sequence, replacement);
  }
}
