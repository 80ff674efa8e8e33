/*
 * Escapes byte by byte, knowing nothing of characters or earlier escapes, so the %20 of an address
 * already escaped passes through unchanged.
 */
#include "host/text/url_encoding.h"

namespace {

bool StandsRaw(unsigned char byte) {
  if (byte <= 0x20 || byte >= 0x7F) return false;
  switch (byte) {
    case '"':
    case '#':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string EncodeAddress(std::string_view address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(address.size());
  for (const char c : address) {
    // Unsigned, since a negative char would give a negative index into kHex. Byte 0xB2 gives 'B',
    // then '2'.
    const auto byte = static_cast<unsigned char>(c);
    if (StandsRaw(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}
