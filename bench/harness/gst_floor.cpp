// The module of gst_floor.h: GStreamer's own playbin and decodebin, for the floors of the play
// figures and for what a song file holds at its ends once decoded as the player decodes it
// (decodebin with the player's choice of decoder; for an MP3, mpegaudioparse trims what lame's
// gapless header names).

#include "gst_floor.h"

#include <gst/gst.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/player/gst_start.h"

namespace {

// Runs on a streaming thread for each buffer reaching the fakesink of DecodedEdges, whose caps
// (S16LE, one channel) make the cast to 16-bit samples valid. map.size is in bytes, so 4096 bytes
// append 2048 samples.
void OnHandoff(GstElement* /*sink*/, GstBuffer* buffer, GstPad* /*pad*/, gpointer data) {
  auto& samples = *static_cast<std::vector<std::int16_t>*>(data);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  const auto* begin = reinterpret_cast<const std::int16_t*>(map.data);
  samples.insert(samples.end(), begin, begin + map.size / sizeof(std::int16_t));
  gst_buffer_unmap(buffer, &map);
}

// The sink autoaudiosink settles on, as the media module finds it.
GstElementFactory* SettledAudioSink() {
  // Probed on the first call only; later pipelines reuse the same factory without opening the
  // audio device for another probe.
  static GstElementFactory* const settled = [] {
    GstElement* probe =
        GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("autoaudiosink", nullptr)));
    GstElementFactory* factory = nullptr;
    // autoaudiosink chooses its real sink on the way to READY, so its child can be asked for only
    // after this succeeds.
    if (gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
      GstIterator* children = gst_bin_iterate_elements(GST_BIN(probe));
      GValue child = G_VALUE_INIT;
      if (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
        factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&child)));
        g_value_unset(&child);
      }
      gst_iterator_free(children);
    }
    // GStreamer requires an element to be back in NULL before its last reference goes.
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    if (factory == nullptr) factory = gst_element_factory_find("fakesink");
    std::fprintf(stderr, "audio sink: %s\n", gst_plugin_feature_get_name(factory));
    return factory;
  }();
  return settled;
}

void Init() {
  gst_init(nullptr, nullptr);
}

void* StartPlaybin(const char* uri, bool settled_sink) {
  GstElement* pipeline =
      GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("playbin", nullptr)));
  g_object_set(pipeline, "uri", uri, nullptr);
  if (settled_sink) {
    GstElementFactory* sink = SettledAudioSink();
    GstElement* element = gst_element_factory_create(sink, nullptr);
    // A fakesink ignores the clock by default; with sync on it consumes audio at playing speed, as
    // a real sink would.
    if (g_strcmp0(gst_plugin_feature_get_name(sink), "fakesink") == 0) {
      g_object_set(element, "sync", TRUE, nullptr);
    }
    g_object_set(pipeline, "audio-sink", element, nullptr);
  }
  // Only starts the change of state, which finishes in the background; PlaybinSounds is polled to
  // learn when it has.
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  return pipeline;
}

bool PlaybinSounds(void* playbin) {
  auto* pipeline = static_cast<GstElement*>(playbin);
  GstState state = GST_STATE_NULL;
  // The zero timeout makes this a poll that never waits for a pending state change.
  gst_element_get_state(pipeline, &state, nullptr, 0);
  gint64 position = 0;
  // PLAYING alone is not enough: the position must have reached 1 ms, so a pipeline still at 0
  // does not count yet.
  return state == GST_STATE_PLAYING &&
         gst_element_query_position(pipeline, GST_FORMAT_TIME, &position) &&
         position >= GST_MSECOND;
}

// Takes back the reference StartPlaybin handed out, so the handle must not be used afterwards.
void EndPlaybin(void* playbin) {
  auto* pipeline = static_cast<GstElement*>(playbin);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
}

// Decodes the whole file to 44.1 kHz mono and counts the samples below `quiet` at each end. With
// quiet 100, the samples 0, 5, 300, -200, 40 give a total of 5, a lead of 2 and a trail of 1. The
// outputs are written only on success.
bool DecodedEdges(const char* path, int quiet, std::size_t* samples_out, std::size_t* lead_out,
                  std::size_t* trail_out) {
  if (!StartGStreamer()) {
    std::fprintf(stderr, "decoded edges: GStreamer did not start\n");
    return false;
  }
  gchar* uri = gst_filename_to_uri(path, nullptr);
  // sync=false decodes as fast as the machine can, and signal-handoffs makes the sink emit the
  // signal OnHandoff listens to.
  const std::string description =
      std::string("uridecodebin uri=") + uri +
      " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100"
      " ! fakesink name=out sync=false signal-handoffs=true";
  g_free(uri);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    std::fprintf(stderr, "decoded edges: %s\n", error != nullptr ? error->message : "no pipeline");
    return false;
  }
  std::vector<std::int16_t> samples;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_signal_connect(sink, "handoff", G_CALLBACK(OnHandoff), &samples);
  gst_object_unref(sink);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Blocks until the end of the stream, an error or 60 seconds; a timeout gives null and counts as
  // a failure like an error.
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool decoded = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  // Stopping the pipeline ends its streaming threads, so `samples` can be read below without a
  // lock.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (!decoded) return false;
  const auto loud = [quiet](std::int16_t sample) { return std::abs(sample) >= quiet; };
  std::size_t lead = 0;
  while (lead < samples.size() && !loud(samples[lead])) ++lead;
  // The bound leaves out the lead already counted: in a file that is quiet throughout, lead is the
  // full size and trail stays 0.
  std::size_t trail = 0;
  while (trail < samples.size() - lead && !loud(samples[samples.size() - 1 - trail])) ++trail;
  *samples_out = samples.size();
  *lead_out = lead;
  *trail_out = trail;
  return true;
}

// Filled by position, so the order must match the members of GstFloor.
constexpr GstFloor kFloor{Init, StartPlaybin, PlaybinSounds, EndPlaybin, DecodedEdges};

}  // namespace

// C linkage and default visibility keep this name plain and exported; the table it returns is
// static, so callers do not free it.
extern "C" __attribute__((visibility("default"))) const GstFloor* qz_bench_gst_floor() {
  return &kFloor;
}
