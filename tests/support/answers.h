#pragma once
// Builders of music-list answers in the service's format, for tests.

#include <string>

#include "host/text/text.h"

struct SampleSong {
  std::string singer, song_name, address, note;
};

inline std::string SongPiece(const SampleSong& song) {
  return "<xsong_name><![CDATA[" + song.song_name + " ]]></xsong_name><xsinger_name><![CDATA[" +
         song.singer + " ]]></xsinger_name><xsong_url><![CDATA[" + song.address +
         " ]]></xsong_url><xdesc><![CDATA[" + song.note + " ]]></xdesc>";
}

// Header piece, a second header piece, one piece per song, and the trailer piece.
template <typename Songs>
std::string MusicListAnswer(const Songs& songs) {
  std::string answer = "<qqmusic><minemusic><uin>1</uin></minemusic><list>";
  for (const SampleSong& song : songs) answer += "<minemusic>" + SongPiece(song);
  answer += "<minemusic></list></qqmusic>";
  return answer;
}
