#pragma once
// The audio output every playback plays into.

#include <gst/gst.h>

// A new sink of the kind autoaudiosink settles on here, found once; null when GStreamer has none.
// While only the fake sink is found (no sound server yet, say), `look_again_if_fake` looks again
// once half a minute has passed: spare streams pass it, so that no address waits for the search.
// The sink names the program to the sound server, so the desktop's mixer shows whose stream it is.
GstElement* MakeAudioSink(bool look_again_if_fake);
