#pragma once
// What keeps a preloaded pipeline to the start of its song until it is taken up: nothing reaches
// its sink, and its source passes a bounded number of bytes and then waits.
//
// The sink is held because a sound server stream opened at preroll and first played seconds
// later starts its clock late by as long (PulseAudio): the song would begin as late. The source is
// held because nothing plays out of the buffer meanwhile, so playbin cannot tell how long a time
// the bytes it takes in hold, and would take in the whole song.
//
// Begin() and End() on the stream's thread; OnSource() on whichever thread makes the source.

#include <gst/gst.h>

#include <atomic>
#include <mutex>

class PreloadHold {
 public:
  PreloadHold() = default;
  PreloadHold(const PreloadHold&) = delete;
  PreloadHold& operator=(const PreloadHold&) = delete;
  ~PreloadHold() { End(); }

  // Holds everything before `sink`, and lets the next source made pass `bytes`.
  void Begin(GstElement* sink, guint64 bytes);
  // For the pipeline's source-setup: a source made while holding passes its bytes and waits.
  void OnSource(GstElement* source);
  // Lets everything pass from now on.
  void End();

 private:
  static GstPadProbeReturn OnSourceData(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static void Unhold(GstPad*& pad, gulong& probe);

  std::mutex mutex_;               // guards the pads and probes
  std::atomic<guint64> limit_{0};  // 0: not holding
  GstPad* sink_pad_ = nullptr;
  gulong sink_probe_ = 0;
  GstPad* source_pad_ = nullptr;
  gulong source_probe_ = 0;
  std::atomic<guint64> passed_{0};  // counted on the source's streaming thread
};
