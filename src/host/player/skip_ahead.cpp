#include "host/player/skip_ahead.h"

#include <algorithm>

namespace {

// The following song's first sound is due this long after the skip: time for its first buffer to
// reach the sink, which may still be busy writing the one before.
constexpr GstClockTime kSkipMargin = 20 * GST_MSECOND;

}  // namespace

void SkipAhead::Watch(GstElement* pipeline, GstElement* queue) {
  GstPad* pad = gst_element_get_static_pad(queue, "src");
  if (pad == nullptr) return;
  pipeline_ = pipeline;
  gst_pad_add_probe(
      pad,
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                   GST_PAD_PROBE_TYPE_EVENT_FLUSH),
      &SkipAhead::OnQueueData, this, nullptr);
  gst_object_unref(pad);
}

int SkipAhead::StartsPassed() {
  const std::lock_guard lock(mutex_);
  return starts_passed_;
}

bool SkipAhead::BeginIfStartsPassed(int starts_passed) {
  const std::lock_guard lock(mutex_);
  if (pipeline_ == nullptr || starts_passed_ != starts_passed) return false;
  state_ = State::kDropping;
  return true;
}

void SkipAhead::Reset() {
  state_ = State::kIdle;
  shift_ = 0;
}

GstPadProbeReturn SkipAhead::OnQueueData(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer self) {
  auto& skip = *static_cast<SkipAhead*>(self);
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
    switch (skip.state_.load()) {
      case State::kDropping:
        return GST_PAD_PROBE_DROP;
      case State::kMarking: {
        // Not where the sink's last sample ended: it writes at the buffer's own time.
        GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
        skip.state_ = State::kIdle;
        return GST_PAD_PROBE_OK;
      }
      default:
        return GST_PAD_PROBE_OK;
    }
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_GAP:
      return skip.state_ == State::kDropping ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    case GST_EVENT_STREAM_START:
      skip.OnStreamStart();
      return GST_PAD_PROBE_OK;
    case GST_EVENT_SEGMENT:
      GST_PAD_PROBE_INFO_DATA(info) = skip.Shifted(event);
      return GST_PAD_PROBE_OK;
    case GST_EVENT_FLUSH_STOP: {
      gboolean reset_time = FALSE;
      gst_event_parse_flush_stop(event, &reset_time);
      if (reset_time != FALSE) skip.shift_ = 0;
      return GST_PAD_PROBE_OK;
    }
    default:
      return GST_PAD_PROBE_OK;
  }
}

void SkipAhead::OnStreamStart() {
  const std::lock_guard lock(mutex_);
  ++starts_passed_;
  if (state_ == State::kDropping) state_ = State::kShifting;
}

GstEvent* SkipAhead::Shifted(GstEvent* segment_event) {
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(segment_event, &segment);
  if (segment->format != GST_FORMAT_TIME) return segment_event;
  if (state_ == State::kShifting) {
    // The following song would begin where the dropped rest ended: it begins now instead.
    const GstClockTime due = RunningTimeNow() + kSkipMargin;
    const GstClockTimeDiff begins = static_cast<GstClockTimeDiff>(segment->base) + shift_;
    if (begins > static_cast<GstClockTimeDiff>(due)) {
      shift_ -= begins - static_cast<GstClockTimeDiff>(due);
    }
    state_ = State::kMarking;
  }
  const GstClockTimeDiff shift = shift_;
  if (shift == 0) return segment_event;
  GstSegment moved = *segment;
  moved.base = static_cast<guint64>(
      std::max<GstClockTimeDiff>(static_cast<GstClockTimeDiff>(segment->base) + shift, 0));
  GstEvent* replacement = gst_event_new_segment(&moved);
  gst_event_set_seqnum(replacement, gst_event_get_seqnum(segment_event));
  gst_event_set_running_time_offset(replacement, gst_event_get_running_time_offset(segment_event));
  gst_event_unref(segment_event);
  return replacement;
}

// The running time that sounds now; while paused, where the pipeline stands.
GstClockTime SkipAhead::RunningTimeNow() const {
  GstElement* pipeline = pipeline_;
  GST_OBJECT_LOCK(pipeline);
  const bool playing = GST_STATE(pipeline) == GST_STATE_PLAYING;
  GST_OBJECT_UNLOCK(pipeline);
  GstClock* clock = playing ? gst_element_get_clock(pipeline) : nullptr;
  if (clock == nullptr) return gst_element_get_start_time(pipeline);
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(pipeline);
  return now > base ? now - base : 0;
}
