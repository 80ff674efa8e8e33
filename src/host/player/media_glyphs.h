#pragma once

#include <QIcon>

enum class MediaGlyph {
  Play,
  Pause,
  Stop,
  Volume,
  VolumeMuted,
  Previous,
  Next,
  // The play modes
  PlayOnce,
  PlayOn,
  RepeatList,
  RepeatSong,
  Shuffle,
};

// The player's button icons, drawn as shapes in the palette's button text colour: sharp at every
// size and scale, and made without the image reader, whose format plugins the style's own icons
// load before the window's first frame.
QIcon MediaGlyphIcon(MediaGlyph glyph);
