#include "host/player/audio_sink.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "host/player/replay_gain.h"

namespace {

// autoaudiosink tries every output it knows (PulseAudio, JACK, OSS...) each time a pipeline
// starts, several milliseconds without a sound card, and falls back to a fake sink; the sink it
// settles on is made directly instead.
struct FoundSink {
  GstElementFactory* factory = nullptr;  // never released: the registry keeps it anyway
  bool fake = false;                     // no device: a fake sink, which has to keep time itself
};

GstElementFactory* FirstChildFactory(GstElement* bin) {
  GstElementFactory* factory = nullptr;
  GstIterator* children = gst_bin_iterate_elements(GST_BIN(bin));
  GValue child = G_VALUE_INIT;
  if (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
    factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&child)));
    if (factory != nullptr) gst_object_ref(factory);
    g_value_unset(&child);
  }
  gst_iterator_free(children);
  return factory;
}

FoundSink FindSink() {
  FoundSink sink;
  if (GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr)) {
    gst_object_ref_sink(probe);
    // It chooses on the way to READY, opening and closing each candidate device.
    if (gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
      sink.factory = FirstChildFactory(probe);
    }
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
  }
  if (sink.factory == nullptr) sink.factory = gst_element_factory_find("fakesink");
  sink.fake = sink.factory != nullptr &&
              std::strcmp(gst_plugin_feature_get_name(sink.factory), "fakesink") == 0;
  return sink;
}

bool HasProperty(GstElement* element, const char* name) {
  return g_object_class_find_property(G_OBJECT_GET_CLASS(element), name) != nullptr;
}

// What PulseAudio (and PipeWire's pulse server) show in the volume mixer for the stream.
void NameTheStream(GstElement* sink) {
  if (HasProperty(sink, "client-name")) g_object_set(sink, "client-name", "QQ空间音乐", nullptr);
  if (HasProperty(sink, "stream-properties")) {
    GstStructure* properties =
        gst_structure_new("stream-properties", "application.name", G_TYPE_STRING, "QQ空间音乐",
                          "application.icon_name", G_TYPE_STRING, "qzmusic", "media.role",
                          G_TYPE_STRING, "music", nullptr);
    g_object_set(sink, "stream-properties", properties, nullptr);
    gst_structure_free(properties);
  }
}

// Music wants no low latency, and with the sink's default 200 ms the sound server asks for data
// (and wakes the sink's threads) about half again as often: 400 ms is where the wakeups level off.
// A longer buffer costs on a link slower than the song: the sink is still full when the stream
// pauses to refill, and what it holds is carried to the song's end as silence. Seeking flushes,
// pausing corks, and the volume is the stream's own at the server, so none of them waits for it.
void BufferLonger(GstElement* sink) {
  static constexpr gint64 kBufferUs = 400 * 1000;
  if (HasProperty(sink, "buffer-time")) g_object_set(sink, "buffer-time", kBufferUs, nullptr);
}

std::atomic<bool> fake_on_purpose{false};

}  // namespace

AudioSink MakeAudioSink(SinkSearch search) {
  // Without a sound server autoaudiosink tries JACK too, whose shared lock a process leaves stale
  // when it ends in the middle of that: every later probe on the machine then hangs. So a search
  // that found no device is repeated only when asked, and for spare streams now and then.
  static constexpr gint64 kLookAgainAfterUs = 30 * G_USEC_PER_SEC;
  static std::mutex mutex;
  static FoundSink found;
  static gint64 looked_at = 0;  // monotonic µs; 0: never
  const bool on_purpose = fake_on_purpose.load();
  FoundSink sink;
  if (on_purpose) {
    sink.factory = gst_element_factory_find("fakesink");
    if (sink.factory != nullptr) gst_object_unref(sink.factory);  // the registry keeps it
    sink.fake = true;
  } else {
    const std::lock_guard lock(mutex);
    const gint64 now = g_get_monotonic_time();
    const bool again =
        found.fake && (search == SinkSearch::kAgainNow || (search == SinkSearch::kAgainIfSilent &&
                                                           now - looked_at >= kLookAgainAfterUs));
    if (looked_at == 0 || again) {
      found = FindSink();
      looked_at = now;
    }
    sink = found;
  }
  if (sink.factory == nullptr) return {};
  GstElement* element = gst_element_factory_create(sink.factory, nullptr);
  if (element == nullptr) return {};
  if (sink.fake) {
    g_object_set(element, "sync", TRUE, nullptr);  // plays in real time, as a device would
  } else {
    NameTheStream(element);
    BufferLonger(element);
  }
  return {.element = element, .silent = sink.fake && !on_purpose};
}

namespace {

// The first song's format, from its caps event on the way in, becomes the filter's output for
// good; the event then passes a capsfilter that already asks for exactly it.
GstPadProbeReturn KeepFirstFormat(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer capsfilter) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  if (caps == nullptr || !gst_caps_is_fixed(caps)) return GST_PAD_PROBE_OK;
  g_object_set(capsfilter, "caps", caps, nullptr);
  return GST_PAD_PROBE_REMOVE;
}

}  // namespace

namespace {

GstElement* MakeBin(const std::string& description) {
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(description.c_str(), TRUE, &error);
  if (error != nullptr) {  // a piece missing: the bin, if any, would not do its job
    g_error_free(error);
    if (bin != nullptr) gst_object_unref(gst_object_ref_sink(bin));
    return nullptr;
  }
  return bin;
}

}  // namespace

GstElement* MakeOneFormatFilter() {
  const std::string one_format = "audioresample ! capsfilter name=first-format";
  GstElement* filter = MakeBin(std::string(kReplayGainChain) + " ! " + one_format);
  if (filter == nullptr) filter = MakeBin("audioconvert ! " + one_format);
  if (filter == nullptr) return nullptr;
  GstPad* sink = gst_element_get_static_pad(filter, "sink");
  FollowReplayGain(filter, sink);
  // The probe's reference keeps the capsfilter while the filter's pad holds the probe.
  gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, KeepFirstFormat,
                    gst_bin_get_by_name(GST_BIN(filter), "first-format"), gst_object_unref);
  gst_object_unref(sink);
  return filter;
}

void UseFakeAudioSink() {
  fake_on_purpose = true;
}
