#pragma once
// The music-list service's request and the cutting of its answer into songs.

#include <cstddef>
#include <string_view>
#include <vector>

#include "extraction/byte_scan.h"
#include "host/text/text.h"

struct FieldMarkers {
  std::string_view opening;
  std::string_view closing;
};

inline constexpr FieldMarkers kSingerMarkers{"<xsinger_name><![CDATA[", " ]]></xsinger_name>"};
inline constexpr FieldMarkers kSongNameMarkers{"<xsong_name><![CDATA[", " ]]></xsong_name>"};
inline constexpr FieldMarkers kAddressMarkers{"<xsong_url><![CDATA[", " ]]></xsong_url>"};
inline constexpr FieldMarkers kNoteMarkers{"<xdesc><![CDATA[", " ]]></xdesc>"};

inline constexpr std::string_view kSongSeparator = "minemusic";

Text MusicListRequest(std::string_view qq_box_text);

// The bytes between the first opening and the first closing marker, both searched from the
// start of the piece. A missing marker counts as position -1 in that arithmetic, which gives a
// shifted cut or, for a negative length, the empty text.
std::string_view CutField(std::string_view piece, const FieldMarkers& markers);

struct SongFields {
  Text singer;
  Text song_name;
  Text address;
  Text note;

  // Singer, name and address make a song; the note may be missing.
  bool IsComplete() const { return !singer.empty() && !song_name.empty() && !address.empty(); }
};

// The four fields of one piece, each decoded.
SongFields ReadSongPiece(std::string_view piece);

// Calls `visit` with each piece of the answer that may hold songs, the third to the one before
// the last, as soon as the separator after it is found: the answer is read in one pass, each
// piece while it is still in the cache. False when the answer has three pieces or fewer.
template <typename Visit>
bool ForEachSongPiece(std::string_view answer, Visit visit) {
  // Pieces 1, 2 and the last one are the answer's header and trailer; a piece that no
  // separator follows is the last.
  size_t piece_start = 0;
  int piece_number = 1;
  byte_scan::ForEachOccurrence(answer, kSongSeparator, [&](size_t hit) {
    if (piece_number >= 3) visit(answer.substr(piece_start, hit - piece_start));
    piece_start = hit + kSongSeparator.size();
    ++piece_number;
  });
  return piece_number > 3;
}

// The pieces ForEachSongPiece visits; empty when the answer has three pieces or fewer.
std::vector<std::string_view> SongPieces(std::string_view answer);
