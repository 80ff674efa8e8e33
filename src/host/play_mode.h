#pragma once
// How the list plays on once a song ends, as the user chose it on the player's bar. The bar's
// button steps through them in this order.

enum class PlayMode {
  Single,      // the song alone: nothing plays after it
  Continuous,  // the next row shown, until the last one (连续播放)
  RepeatList,  // the next row shown, and after the last one the first again
  RepeatSong,  // the same song again
  Shuffle,     // the rows shown in a fresh random order, each once before any comes again
};
