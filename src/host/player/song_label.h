#pragma once
// What the sound server shows for a playback's stream (desktops list it under the program in the
// volume mixer): the song's title and singer from its row, not the file's own tags nor pulsesink's
// "Playback Stream". pulsesink names its stream after the title and artist tags that reach it;
// here every tag event reaching the sink carries the row's, and one is sent before the first
// sound should the file carry none.

#include <gst/gst.h>

#include <string>

// The label on a pipeline's sink. Each song of a gapless list labels the same sink again: the
// new label takes the place of the last, so that a tag event is rewritten once, whatever the
// number of songs before. One thread at a time.
class SinkLabel {
 public:
  SinkLabel() = default;
  SinkLabel(const SinkLabel&) = delete;
  SinkLabel& operator=(const SinkLabel&) = delete;
  ~SinkLabel() { Clear(); }

  // Labels what `sink` plays from now on; with both empty, only takes the last label off.
  void Set(GstElement* sink, const std::string& title, const std::string& singer);
  void Clear();

 private:
  GstPad* pad_ = nullptr;
  gulong probe_ = 0;
};
