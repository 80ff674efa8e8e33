// What a song file holds at its two ends once GStreamer has decoded it as the player does
// (decodebin, with the player's choice of decoder; for an MP3, mpegaudioparse trims what lame's
// gapless header names). For bench/gap_bench.py, which subtracts the quiet a file holds from the
// silence heard between rows.
//
//   decoded_edges FILE QUIET
//
// prints "samples N", "lead N" and "trail N": how many mono 44.1 kHz samples the file decodes to,
// and how many of them at its start and at its end are of magnitude below QUIET.

#include <gst/gst.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/player/gst_start.h"

namespace {

void OnHandoff(GstElement* /*sink*/, GstBuffer* buffer, GstPad* /*pad*/, gpointer data) {
  auto& samples = *static_cast<std::vector<std::int16_t>*>(data);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  const auto* begin = reinterpret_cast<const std::int16_t*>(map.data);
  samples.insert(samples.end(), begin, begin + map.size / sizeof(std::int16_t));
  gst_buffer_unmap(buffer, &map);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: decoded_edges FILE QUIET\n");
    return 2;
  }
  if (!StartGStreamer()) {
    std::fprintf(stderr, "decoded_edges: GStreamer did not start\n");
    return 1;
  }
  const int quiet = std::atoi(argv[2]);
  gchar* uri = gst_filename_to_uri(argv[1], nullptr);
  const std::string description =
      std::string("uridecodebin uri=") + uri +
      " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=44100"
      " ! fakesink name=out sync=false signal-handoffs=true";
  g_free(uri);
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  if (pipeline == nullptr) {
    std::fprintf(stderr, "decoded_edges: %s\n", error != nullptr ? error->message : "no pipeline");
    return 1;
  }
  std::vector<std::int16_t> samples;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  g_signal_connect(sink, "handoff", G_CALLBACK(OnHandoff), &samples);
  gst_object_unref(sink);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool decoded = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  if (!decoded) {
    std::fprintf(stderr, "decoded_edges: %s did not decode\n", argv[1]);
    return 1;
  }
  const auto loud = [quiet](std::int16_t sample) { return std::abs(sample) >= quiet; };
  std::size_t lead = 0;
  while (lead < samples.size() && !loud(samples[lead])) ++lead;
  std::size_t trail = 0;
  while (trail < samples.size() - lead && !loud(samples[samples.size() - 1 - trail])) ++trail;
  std::printf("samples %zu\nlead %zu\ntrail %zu\n", samples.size(), lead, trail);
  return 0;
}
