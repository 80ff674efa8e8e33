// The replacement address cut out of a search page against a plain cut, on any bytes as the page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "playback/music_search.h"

namespace {

constexpr std::string_view kMarker = "|$|http:";
constexpr std::string_view kScheme = "http:";
// Inputs seldom grow to the length limit: a copy of the page with this much put after the marker
// makes eight bytes between the marker and the ';' reach it exactly, so short ones land on
// either side of it.
constexpr std::size_t kPadding = kMaxReplacementBytes - kScheme.size() - 8;

std::optional<std::string> PlainReplacementAddress(const std::string& page) {
  const std::size_t marker = page.find(kMarker);
  if (marker == std::string::npos) return std::nullopt;
  const std::size_t start = marker + kMarker.size();
  const std::size_t end = page.find(';', start);
  if (end == std::string::npos) return std::nullopt;
  const std::string piece = page.substr(start, end - start);
  if (piece.empty() || piece.find("<html>") != std::string::npos) return std::nullopt;
  std::string address = std::string(kScheme) + piece;
  if (address.size() > static_cast<std::size_t>(kMaxReplacementBytes)) return std::nullopt;
  return address;
}

void Check(const std::string& page) {
  if (ReplacementAddress(page) != PlainReplacementAddress(page)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  Check(page);
  const std::size_t marker = page.find(kMarker);
  if (marker != std::string::npos) {
    std::string padded = page;
    padded.insert(marker + kMarker.size(), kPadding, 'a');
    Check(padded);
  }
  return 0;
}
