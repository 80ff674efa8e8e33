#pragma once
// What the player is doing, as the user asked it: the engine, the player widget, its controls and
// the desktop's sound menu all speak of it in these words. Waiting for data (buffering) is not a
// state of its own: the player still means to play, and says how far the wait has come apart.

enum class PlaybackState { Stopped, Playing, Paused };
