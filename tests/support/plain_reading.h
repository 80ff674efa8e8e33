#pragma once
// The music-list answer read the plain way, to check the quick paths against: copies of every
// piece and field, positions from byte 1, and the nineteen replacements one after the other.
// Only standard searches: nothing here shares code with what it checks.

#include <string>
#include <string_view>
#include <vector>

#include "extraction/music_list.h"

inline constexpr const char* kEntitySequences[][2] = {
    {"&#58;", ":"}, {"&#46;", "."},  {"&#95;", "_"},     {"&#32;", " "}, {"&#37;", "%"},
    {"&#45;", "-"}, {"&#126;", "~"}, {"&#13;&#10;", ""}, {"&#36;", "$"}, {"&#42;", "*"},
    {"&#40;", "("}, {"&#41;", ")"},  {"&#33;", "!"},     {"&#96;", "`"}, {"&#38;", "&"},
    {"&#59;", ";"}, {"&#63;", "?"},  {"&#61;", "="},     {"&#39;", "'"},
};

inline std::string PlainReplace(const std::string& t, std::string_view old_part,
                                std::string_view new_part) {
  std::string result;
  size_t from = 0;
  for (size_t hit; (hit = t.find(old_part, from)) != std::string::npos;
       from = hit + old_part.size()) {
    result.append(t, from, hit - from).append(new_part);
  }
  return result.append(t, from);
}

inline std::string PlainDecoding(std::string field) {
  for (const auto& [sequence, replacement] : kEntitySequences) {
    field = PlainReplace(field, sequence, replacement);
  }
  return field;
}

inline std::string PlainField(const std::string& piece, const FieldMarkers& markers) {
  const int length = static_cast<int>(markers.opening.size());
  const auto find = [&](std::string_view marker) {
    const size_t at = piece.find(marker);
    return at == std::string::npos ? -1 : static_cast<int>(at) + 1;
  };
  const int o = find(markers.opening);
  const int c = find(markers.closing);
  const int start = o + length;
  const int count = c - o - length;
  std::string field;
  if (count >= 0 && start >= 1 && static_cast<size_t>(start) <= piece.size()) {
    field = piece.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
  }
  return PlainDecoding(field);
}

// One row per song piece: singer, name, address, note, and "song" when the first three are set.
inline std::vector<std::vector<std::string>> PlainReading(const std::string& answer) {
  std::vector<std::string> pieces;
  size_t from = 0;
  for (size_t hit; (hit = answer.find("minemusic", from)) != std::string::npos; from = hit + 9) {
    pieces.push_back(answer.substr(from, hit - from));
  }
  pieces.push_back(answer.substr(from));
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 2; i + 1 < pieces.size(); ++i) {
    std::vector<std::string> row;
    for (const FieldMarkers* markers :
         {&kSingerMarkers, &kSongNameMarkers, &kAddressMarkers, &kNoteMarkers}) {
      row.push_back(PlainField(pieces[i], *markers));
    }
    row.push_back(!row[0].empty() && !row[1].empty() && !row[2].empty() ? "song" : "");
    rows.push_back(row);
  }
  return rows;
}
