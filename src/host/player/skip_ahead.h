#pragma once
// Jumping from the song playing to the following one that playbin already queued behind it.
//
// Once the following address is handed over, its start is decoded into the queue before the sink
// (playsink's "aqueue"), behind the rest of the current song; playbin offers no way to get to it
// but a seek, which fetches it anew. Watching the queue's output, this drops the rest of the
// current song up to the next stream start, and moves the following song's times back so that
// it plays at once: its first buffer overwrites what the sink still held of the song before.
// Every later segment keeps the shift until a flush or a restart sets the times afresh.
//
// Begin() and Reset() come from any thread; the probe runs on the queue's streaming thread.

#include <gst/gst.h>

#include <atomic>
#include <mutex>

class SkipAhead {
 public:
  SkipAhead() = default;
  SkipAhead(const SkipAhead&) = delete;
  SkipAhead& operator=(const SkipAhead&) = delete;

  // `pipeline` keeps the clock that says what plays now; `queue` is the queue before the sink.
  void Watch(GstElement* pipeline, GstElement* queue);
  // How many stream starts have left the queue: one more than at the hand-over, and the
  // following song is out of it already.
  int StartsPassed();
  // Drops the current song's rest from now on, unless a stream start other than the
  // `starts_passed`th left the queue meanwhile. False: nothing to skip, or no queue watched.
  bool BeginIfStartsPassed(int starts_passed);
  // The pipeline went down: it starts its times afresh, and no skip is pending.
  void Reset();

 private:
  enum class State { kIdle, kDropping, kShifting, kMarking };

  static GstPadProbeReturn OnQueueData(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  void OnStreamStart();
  GstEvent* Shifted(GstEvent* segment_event);
  GstClockTime RunningTimeNow() const;

  std::mutex mutex_;       // a stream start leaving the queue against a skip being begun
  int starts_passed_ = 0;  // guarded by `mutex_`
  std::atomic<State> state_{State::kIdle};
  std::atomic<GstClockTimeDiff> shift_{0};  // added to every segment's base
  std::atomic<GstElement*> pipeline_{nullptr};
};
