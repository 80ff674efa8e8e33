#pragma once
// playbin's flags for every pipeline of ours: audio only (no video or subtitle sinks to set up),
// through playbin's own volume. GStreamer installs no header with these names, nor with the name
// below.

#include <glib.h>

inline constexpr guint kPlayFlagAudio = 1U << 1;
inline constexpr guint kPlayFlagSoftVolume = 1U << 4;
// Keeps what was fetched in a file, which a demuxer then reads as it would read a local one.
inline constexpr guint kPlayFlagDownload = 1U << 7;
// playsink's name for the queue before the audio sink, which the stream sizes (the lead before
// a hand-over). Not an interface of GStreamer's: checked on 1.22 and 1.26,
// and by playsink_insides_test, which fails should a GStreamer name it otherwise.
inline constexpr const char* kPlaysinkAudioQueue = "aqueue";
