#pragma once
// The music search service's request and the replacement address read out of its answer.

#include <optional>
#include <string_view>

#include "host/text/text.h"

// The title and singer go in as the list holds them, one blank between; the HTTP client and the
// desktop encode what cannot stand raw in an address.
Text MusicSearchRequest(std::string_view title, std::string_view singer);

// Longer than any address a web server takes: common servers refuse request lines over 8 KiB
// (Apache's LimitRequestLine is 8190 bytes, nginx's header buffers 8 KiB), and handing the
// player or the list megabytes would only freeze the window.
inline constexpr int kMaxReplacementBytes = 8 * 1024;

// "http:" and the bytes between the first "|$|http:" and the next ";". Nothing when the answer
// lacks either, when nothing stands between them, when "<html>" does, or when the address would
// be longer than kMaxReplacementBytes: such a page names no usable address.
std::optional<Text> ReplacementAddress(std::string_view page);
