#pragma once
// playbin's flags for every pipeline of ours: audio only (no video or subtitle sinks to set up),
// through playbin's own volume. GStreamer installs no header with these names.

#include <glib.h>

inline constexpr guint kPlayFlagAudio = 1U << 1;
inline constexpr guint kPlayFlagSoftVolume = 1U << 4;
// Keeps what was fetched in a file, which a demuxer then reads as it would read a local one.
inline constexpr guint kPlayFlagDownload = 1U << 7;
