#include "extraction/music_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "extraction/decode_entities.h"
#include "host/service_hosts.h"

namespace {
constexpr std::string_view kPathAndQueryStart = "/fcg-bin/fcgi_agent_zhenghe.fcg?UIN=";
constexpr std::string_view kQueryEnd = "&TYPE=16&PAGE_START=1&PAGE_END=10000&SELECT_FLAG=1";

// The fields of a piece in the order of SongFields; the markers are known at compile time, so
// each comparison below becomes a few word compares.
constexpr std::array<FieldMarkers, 4> kPieceFields{kSingerMarkers, kSongNameMarkers,
                                                   kAddressMarkers, kNoteMarkers};

// The 1-based positions of the first occurrence of each of the eight markers, -1 when absent,
// and which 16-byte blocks of the piece hold an '&', as far as the fields can reach.
struct MarkerPositions {
  std::array<int, 4> opening{-1, -1, -1, -1};
  std::array<int, 4> closing{-1, -1, -1, -1};
  std::uint64_t ampersand_blocks = 0;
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

template <size_t field>
int MatchField(std::string_view piece, size_t at, MarkerPositions& found) {
  static constexpr std::string_view opening = kPieceFields[field].opening;
  static constexpr std::string_view closing = kPieceFields[field].closing;
  return Matches<opening>(piece, at, found.opening[field]) +
         Matches<closing>(piece, at, found.closing[field]);
}

// Every marker's '<' is followed by 'x' or '/', which dismisses most other '<' bytes at once.
template <size_t... field>
constexpr bool AllAnchorsFollowedBySlashOrX(std::index_sequence<field...>) {
  return ((kPieceFields[field].opening[kPieceFields[field].opening.find('<') + 1] == 'x' ||
           kPieceFields[field].opening[kPieceFields[field].opening.find('<') + 1] == '/') &&
          ...) &&
         ((kPieceFields[field].closing[kPieceFields[field].closing.find('<') + 1] == 'x' ||
           kPieceFields[field].closing[kPieceFields[field].closing.find('<') + 1] == '/') &&
          ...);
}
static_assert(AllAnchorsFollowedBySlashOrX(std::make_index_sequence<kPieceFields.size()>()));

// One pass over the piece's '<' and '&' bytes instead of eight searches from its start and one
// more through each field: a marker's first occurrence is the first '<' at which it matches.
// Once all eight are found no field reaches further, so the pass ends there.
MarkerPositions FindMarkers(std::string_view piece) {
  MarkerPositions found;
  int missing = 2 * static_cast<int>(kPieceFields.size());
  text::ForEachByteMarkingBlocks(piece, '<', '&', found.ampersand_blocks, [&](size_t at) {
    // Every marker's '<' has a byte after it; the last byte of the piece cannot be one.
    if (at + 1 == piece.size()) return false;
    const char next = piece[at + 1];
    if (next != 'x' && next != '/') return true;
    missing -= MatchField<0>(piece, at, found) + MatchField<1>(piece, at, found) +
               MatchField<2>(piece, at, found) + MatchField<3>(piece, at, found);
    return missing > 0;
  });
  return found;
}

// CutField's arithmetic on positions already known. A field in blocks without '&' is left as it
// is, as DecodeEntities would leave it.
Text CutAndDecode(std::string_view piece, const MarkerPositions& at, size_t field_index) {
  const int opening_length = text::Length(kPieceFields[field_index].opening);
  const int o = at.opening[field_index];
  const int c = at.closing[field_index];
  const std::string_view cut = text::Middle(piece, o + opening_length, c - o - opening_length);
  Text field(cut);
  if (text::AnyBlockMarked(at.ampersand_blocks, static_cast<size_t>(cut.data() - piece.data()),
                           cut.size())) {
    DecodeEntities(field);
  }
  return field;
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
  const MarkerPositions at = FindMarkers(piece);
  SongFields song;
  song.singer = CutAndDecode(piece, at, 0);
  song.song_name = CutAndDecode(piece, at, 1);
  song.address = CutAndDecode(piece, at, 2);
  song.note = CutAndDecode(piece, at, 3);
  return song;
}

std::vector<std::string_view> SongPieces(std::string_view answer) {
  // Pieces 1, 2 and the last one are the answer's header and trailer; the others are kept as
  // they are found, without a full split to trim afterwards.
  std::vector<std::string_view> pieces;
  int piece_start = 1;
  int piece_number = 1;
  for (int hit = text::Find(answer, kSongSeparator); hit != -1;
       hit = text::Find(answer, kSongSeparator, piece_start)) {
    if (piece_number >= 3) pieces.push_back(text::Middle(answer, piece_start, hit - piece_start));
    piece_start = hit + text::Length(kSongSeparator);
    ++piece_number;
  }
  // The piece after the last separator is the trailer, so `pieces` ends where it should.
  return pieces;
}
