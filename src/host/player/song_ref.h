#pragma once
// A song as the engine passes it between the playback and its stream: the address fetched, the
// title and singer the sound server shows, and the token that names it as a following song.

#include <QtGlobal>
#include <string>

struct SongRef {
  std::string uri;  // empty: no song
  std::string title;
  std::string singer;
  quint64 token = 0;
};
