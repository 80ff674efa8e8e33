#include "extraction/music_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "extraction/byte_scan.h"
#include "extraction/decode_entities.h"
#include "host/service_hosts.h"

namespace {
constexpr std::string_view kPathAndQueryStart = "/fcg-bin/fcgi_agent_zhenghe.fcg?UIN=";
constexpr std::string_view kQueryEnd = "&TYPE=16&PAGE_START=1&PAGE_END=10000&SELECT_FLAG=1";

// The fields of a piece in the order of SongFields; the markers are known at compile time, so
// each comparison below becomes a few word compares.
constexpr std::array<FieldMarkers, 4> kPieceFields{kSingerMarkers, kSongNameMarkers,
                                                   kAddressMarkers, kNoteMarkers};

// A piece shorter than this holds no marker, so every cut of it is empty (CutField's length comes
// out negative). Half the pieces of an answer are such: the "><" between one song's closing
// separator and the next one's opening.
constexpr size_t kShortestMarker = [] {
  size_t shortest = kPieceFields[0].opening.size();
  for (const FieldMarkers& markers : kPieceFields)
    shortest = std::min({shortest, markers.opening.size(), markers.closing.size()});
  return shortest;
}();

// The '&' bytes of a piece's first 1,024 bytes are marked in the marker pass; fields reaching
// further are searched for them again.
constexpr size_t kMarkedStretches = 16;

// The 1-based positions of the first occurrence of each of the eight markers, -1 when absent,
// and the piece's '&' bytes (as byte_scan::ForEachByteMasking marks them) as far as the fields
// reach.
struct MarkerPositions {
  std::array<int, 4> opening{-1, -1, -1, -1};
  std::array<int, 4> closing{-1, -1, -1, -1};
  std::array<std::uint64_t, kMarkedStretches> ampersands;  // the first `marked` are set
  size_t marked = 0;
};

template <const std::string_view& marker>
bool Matches(std::string_view piece, size_t anchor_at, int& position) {
  constexpr size_t anchor = marker.find('<');
  static_assert(anchor != std::string_view::npos);
  // A few bytes from the '<' on tell most markers apart before the whole one is compared.
  constexpr size_t probe = std::min<size_t>(8, marker.size() - anchor);
  if (position != -1 || anchor_at < anchor || piece.size() - anchor_at < probe ||
      std::memcmp(piece.data() + anchor_at, marker.data() + anchor, probe) != 0) {
    return false;
  }
  const size_t start = anchor_at - anchor;
  if (piece.size() - start < marker.size() ||
      std::memcmp(piece.data() + start, marker.data(), marker.size()) != 0) {
    return false;
  }
  position = static_cast<int>(start) + 1;
  return true;
}

template <bool opening, size_t field>
int MatchMarker(std::string_view piece, size_t at, MarkerPositions& found) {
  if constexpr (opening) {
    static constexpr std::string_view marker = kPieceFields[field].opening;
    return Matches<marker>(piece, at, found.opening[field]);
  } else {
    static constexpr std::string_view marker = kPieceFields[field].closing;
    return Matches<marker>(piece, at, found.closing[field]);
  }
}

// Every opening marker's '<' is followed by 'x' and every closing one's by '/', so the byte
// after a '<' says which four markers may start there and dismisses most other '<' bytes.
template <size_t... field>
constexpr bool AnchorsFollowedBy(char after_opening, char after_closing,
                                 std::index_sequence<field...>) {
  const auto after_anchor = [](std::string_view marker) { return marker[marker.find('<') + 1]; };
  return ((after_anchor(kPieceFields[field].opening) == after_opening) && ...) &&
         ((after_anchor(kPieceFields[field].closing) == after_closing) && ...);
}
static_assert(AnchorsFollowedBy('x', '/', std::make_index_sequence<kPieceFields.size()>()));

template <bool opening>
int MatchAny(std::string_view piece, size_t at, MarkerPositions& found) {
  return MatchMarker<opening, 0>(piece, at, found) + MatchMarker<opening, 1>(piece, at, found) +
         MatchMarker<opening, 2>(piece, at, found) + MatchMarker<opening, 3>(piece, at, found);
}

// One pass over the piece's '<' and '&' bytes instead of eight searches from its start and one
// more through each field: a marker's first occurrence is the first '<' at which it matches.
// Once all eight are found no field reaches further, so the pass ends there.
MarkerPositions FindMarkers(std::string_view piece) {
  MarkerPositions found;
  int missing = 2 * static_cast<int>(kPieceFields.size());
  found.marked = byte_scan::ForEachByteMasking(piece, '<', '&', found.ampersands, [&](size_t at) {
    // Every marker's '<' has a byte after it; the last byte of the piece cannot be one.
    if (at + 1 == piece.size()) return false;
    const char next = piece[at + 1];
    if (next == 'x') {
      missing -= MatchAny<true>(piece, at, found);
    } else if (next == '/') {
      missing -= MatchAny<false>(piece, at, found);
    } else {
      return true;
    }
    return missing > 0;
  });
  return found;
}

// CutField's arithmetic on positions already known, decoded with the '&' bytes already found.
Text CutAndDecode(std::string_view piece, const MarkerPositions& at, size_t field_index) {
  const int opening_length = text::Length(kPieceFields[field_index].opening);
  const int o = at.opening[field_index];
  const int c = at.closing[field_index];
  const std::string_view cut = text::Middle(piece, o + opening_length, c - o - opening_length);
  if (cut.empty()) return Text();
  return DecodedEntities(piece, static_cast<size_t>(cut.data() - piece.data()), cut.size(),
                         std::span(at.ampersands.data(), at.marked));
}

}  // namespace

Text MusicListRequest(std::string_view qq_box_text) {
  return text::Concatenate({"http://", kMusicListHost, kPathAndQueryStart, qq_box_text, kQueryEnd});
}

std::string_view CutField(std::string_view piece, const FieldMarkers& markers) {
  const int opening_length = text::Length(markers.opening);
  const int o = text::Find(piece, markers.opening);
  const int c = text::Find(piece, markers.closing);
  return text::Middle(piece, o + opening_length, c - o - opening_length);
}

SongFields ReadSongPiece(std::string_view piece) {
  if (piece.size() < kShortestMarker) return {};
  const MarkerPositions at = FindMarkers(piece);
  // Each field made in its place, rather than made and then moved over an empty one.
  return SongFields{.singer = CutAndDecode(piece, at, 0),
                    .song_name = CutAndDecode(piece, at, 1),
                    .address = CutAndDecode(piece, at, 2),
                    .note = CutAndDecode(piece, at, 3)};
}

std::vector<std::string_view> SongPieces(std::string_view answer) {
  std::vector<std::string_view> pieces;
  ForEachSongPiece(answer, [&](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}
