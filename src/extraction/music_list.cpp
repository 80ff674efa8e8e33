#include "extraction/music_list.h"

#include "extraction/decode_entities.h"
#include "host/service_hosts.h"

namespace {
constexpr std::string_view kPathAndQueryStart = "/fcg-bin/fcgi_agent_zhenghe.fcg?UIN=";
constexpr std::string_view kQueryEnd = "&TYPE=16&PAGE_START=1&PAGE_END=10000&SELECT_FLAG=1";

Text CutAndDecode(std::string_view piece, const FieldMarkers& markers) {
  Text field(CutField(piece, markers));
  DecodeEntities(field);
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
  SongFields song;
  song.singer = CutAndDecode(piece, kSingerMarkers);
  song.song_name = CutAndDecode(piece, kSongNameMarkers);
  song.address = CutAndDecode(piece, kAddressMarkers);
  song.note = CutAndDecode(piece, kNoteMarkers);
  return song;
}

std::vector<std::string_view> SongPieces(std::string_view answer) {
  std::vector<std::string_view> pieces = text::Split(answer, kSongSeparator);
  if (pieces.size() <= 3) return {};
  // Pieces 1, 2 and the last one are the answer's header and trailer.
  pieces.pop_back();
  pieces.erase(pieces.begin(), pieces.begin() + 2);
  return pieces;
}
