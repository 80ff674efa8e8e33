#pragma once
// The audio output every playback plays into.

#include <gst/gst.h>

// How hard to look for a sound device before making a sink.
enum class SinkSearch {
  kRemembered,     // what the last search found
  kAgainIfSilent,  // a new search if the last found none and half a minute has passed
  kAgainNow,       // a new search if the last found none
};

struct AudioSink {
  GstElement* element = nullptr;  // floating; null when GStreamer has no sink at all
  // Only the fake sink GStreamer falls back on was found: it plays, but nothing sounds.
  bool silent = false;
};

// A new sink of the kind autoaudiosink settles on here. While no device is found (no sound server
// yet, say), spare streams look again now and then, so that no address waits for the search, and
// a playback waiting for sound looks again when it asks. The sink names the program to the sound
// server, so the desktop's mixer shows whose stream it is.
AudioSink MakeAudioSink(SinkSearch search);

// A floating filter that brings every song of a pipeline to the first one's sample format, rate
// and channel count before the sink; null when GStreamer lacks a piece of it. Rows of different
// formats then follow one another without the sink's stream being made anew at the sound server
// (a silence of 100 to 200 ms at each change), and a list of one format passes it untouched.
// Each song plays at its ReplayGain gain there too (replay_gain.h).
GstElement* MakeOneFormatFilter();

// From now on every sink is a fake one that keeps time like a device and counts as sounding: for
// tests and benchmarks that need no sound, so that what they see is what a user with a sound
// device gets.
void UseFakeAudioSink();
