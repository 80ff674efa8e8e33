#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/text/text.h"

// Turns back the numeric character references the music-list service writes into its fields.
// Only nineteen sequences are touched, in a fixed order that the service's answers rely on:
// "&#38;" is decoded after the first fourteen, so a doubly encoded reference to one of the last
// four is decoded twice, one to the first fourteen only once.
void DecodeEntities(Text& field);

// DecodeEntities of the `length` bytes of `text` from offset `from`, for a caller that already
// knows where the '&' bytes are: bit k of `ampersands[i]` is set when byte 64i + k of `text` is
// '&'. Where `ampersands` ends before the field does, the field is searched for them instead.
Text DecodedEntities(std::string_view text, std::size_t from, std::size_t length,
                     std::span<const std::uint64_t> ampersands);
