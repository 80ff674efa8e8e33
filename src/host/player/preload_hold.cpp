/*
 * Holds a pipeline with blocking probes on two pads: the sink's lets no data in, the source's
 * passes buffers up to a byte limit. Begin() sets the limit OnSource() looks for, so it has to
 * come before the source is made; End() removes both probes, which lets the waiting threads go on.
 */
#include "host/player/preload_hold.h"

void PreloadHold::Begin(GstElement* sink, guint64 bytes) {
  const std::lock_guard lock(mutex_);
  limit_ = bytes;
  passed_ = 0;
  // A second Begin() without an End() starts the count afresh but keeps the probe already in
  // place.
  if (sink_pad_ != nullptr) return;
  sink_pad_ = gst_element_get_static_pad(sink, "sink");
  if (sink_pad_ == nullptr) return;
  // OK from a blocking probe keeps the pad blocked, where PASS would let the data through.
  sink_probe_ = gst_pad_add_probe(
      sink_pad_, GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM,
      [](GstPad*, GstPadProbeInfo*, gpointer) { return GST_PAD_PROBE_OK; }, nullptr, nullptr);
}

void PreloadHold::OnSource(GstElement* source) {
  const std::lock_guard lock(mutex_);
  if (limit_ == 0 || source_pad_ != nullptr) return;
  source_pad_ = gst_element_get_static_pad(source, "src");
  if (source_pad_ == nullptr) return;  // a source of several streams: its buffer bounds it
  source_probe_ = gst_pad_add_probe(
      source_pad_,
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER |
                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
      &PreloadHold::OnSourceData, this, nullptr);
}

GstPadProbeReturn PreloadHold::OnSourceData(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer self) {
  auto& hold = *static_cast<PreloadHold*>(self);
  // Events pass: a block probe that let a buffer pass would otherwise hold the next event.
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) == 0) return GST_PAD_PROBE_PASS;
  const gsize size = gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
  // With a limit of 100 and 90 passed, a buffer of 20 waits uncounted, so the count stays within
  // the limit.
  if (hold.passed_ + size > hold.limit_) return GST_PAD_PROBE_OK;  // waits here until End()
  hold.passed_ += size;
  return GST_PAD_PROBE_PASS;
}

void PreloadHold::End() {
  const std::lock_guard lock(mutex_);
  limit_ = 0;
  Unhold(sink_pad_, sink_probe_);
  Unhold(source_pad_, source_probe_);
}

void PreloadHold::Unhold(GstPad*& pad, gulong& probe) {
  if (pad == nullptr) return;
  if (probe != 0) gst_pad_remove_probe(pad, probe);
  gst_object_unref(pad);
  pad = nullptr;
  probe = 0;
}
