#pragma once

#include <array>

#include "host/text/text.h"

enum class SongColumn { Id = 0, SongName = 1, Singer = 2, Address = 3, Note = 4 };

inline constexpr int kSongColumnCount = 5;

// One row of the song list: five cells addressed by SongColumn.
struct SongRow {
  std::array<Text, kSongColumnCount> cells;

  Text& operator[](SongColumn column) { return cells[static_cast<int>(column)]; }
  const Text& operator[](SongColumn column) const { return cells[static_cast<int>(column)]; }
};
