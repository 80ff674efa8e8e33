/*
 * Both functions work on raw bytes, and the scheme is put back after the cut because the marker
 * ends in it.
 */
#include "playback/music_search.h"

#include "host/service_hosts.h"

namespace {
constexpr std::string_view kSearchPathAndQuery =
    "/music.cgi?sc=mus&ch=s.m.nores.i&pid=&gid=&cin=&w=";
constexpr std::string_view kMarker = "|$|http:";
constexpr std::string_view kScheme = "http:";
}  // namespace

Text MusicSearchRequest(std::string_view title, std::string_view singer) {
  return text::Concatenate({"http://", kMusicSearchHost, kSearchPathAndQuery, title, " ", singer});
}

std::optional<Text> ReplacementAddress(std::string_view page) {
  const int marker = text::Find(page, kMarker);
  if (marker == -1) return std::nullopt;
  // Starting at the marker passes over any ";" before it.
  const int end = text::Find(page, ";", marker);
  if (end == -1) return std::nullopt;
  const int after_marker = marker + text::Length(kMarker);
  const std::string_view piece = text::Middle(page, after_marker, end - after_marker);
  // A bare "http:" would only overwrite the row's address with nothing playable.
  if (piece.empty() || text::Find(piece, "<html>") != -1) return std::nullopt;
  // With the 5 bytes of "http:", a piece of 8187 bytes still passes and one of 8188 does not.
  if (text::Length(kScheme) + text::Length(piece) > kMaxReplacementBytes) return std::nullopt;
  return text::Concatenate({kScheme, piece});
}
