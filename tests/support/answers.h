#pragma once
// Builders of music-list answers in the service's format, for tests.

#include <string>
#include <vector>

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

// `count` songs whose every field ends in `tag` and the song's number from 0: singer<tag>0,
// name<tag>0, http://m.example/<tag>0, note<tag>0, and so on.
inline std::vector<SampleSong> NumberedSongs(int count, const std::string& tag = "") {
  std::vector<SampleSong> songs;
  for (int i = 0; i < count; ++i) {
    const std::string n = tag + std::to_string(i);
    songs.push_back({"singer" + n, "name" + n, "http://m.example/" + n, "note" + n});
  }
  return songs;
}

inline std::string NumberedAnswer(int count, const std::string& tag) {
  return MusicListAnswer(NumberedSongs(count, tag));
}
