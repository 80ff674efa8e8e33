#pragma once
// What the sound server shows for a playback's stream (desktops list it under the program in the
// volume mixer): the song's title and singer from its row, not the file's own tags nor pulsesink's
// "Playback Stream". pulsesink names its stream after the title and artist tags that reach it;
// here every tag event reaching the sink carries the row's, and one is sent before the first
// sound should the file carry none.

#include <gst/gst.h>

#include <string>

// Labels what `sink` plays from now on; nothing when both are empty. Any thread; the label lives
// as long as the sink's pad.
void LabelSongOnSink(GstElement* sink, const std::string& title, const std::string& singer);
