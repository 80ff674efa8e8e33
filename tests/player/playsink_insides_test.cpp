// What the stream leans on inside playbin that GStreamer does not promise: the queue before the
// audio sink goes by the name the stream looks for, and takes a time limit.

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/player/play_flags.h"

namespace {

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
}

// A tenth of a second of 8 kHz mono silence.
std::string SilentWav() {
  constexpr std::uint32_t kRate = 8000;
  constexpr std::uint32_t kBytes = kRate / 10 * 2;
  std::string wav = "RIFF";
  PutLittleEndian(wav, 36 + kBytes, 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);
  PutLittleEndian(wav, 1, 2);  // PCM
  PutLittleEndian(wav, 1, 2);  // mono
  PutLittleEndian(wav, kRate, 4);
  PutLittleEndian(wav, kRate * 2, 4);
  PutLittleEndian(wav, 2, 2);
  PutLittleEndian(wav, 16, 2);
  wav += "data";
  PutLittleEndian(wav, kBytes, 4);
  wav.append(kBytes, '\0');
  return wav;
}

TEST(PlaysinkInsides, TheQueueBeforeTheAudioSinkHasTheNameTheStreamLooksFor) {
  ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
  char path[] = "/tmp/playsink-insides-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string wav = SilentWav();
  ASSERT_EQ(write(fd, wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
  close(fd);
  gchar* uri = gst_filename_to_uri(path, nullptr);

  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  ASSERT_NE(playbin, nullptr);
  g_object_set(playbin, "uri", uri, "audio-sink", gst_element_factory_make("fakesink", nullptr),
               "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
  gst_element_set_state(playbin, GST_STATE_PAUSED);
  GstBus* bus = gst_element_get_bus(playbin);
  // A safety limit for a slow machine, not a timing claim.
  GstMessage* prerolled = gst_bus_timed_pop_filtered(
      bus, 20 * GST_SECOND,
      static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
  ASSERT_NE(prerolled, nullptr);
  EXPECT_EQ(GST_MESSAGE_TYPE(prerolled), GST_MESSAGE_ASYNC_DONE);
  gst_message_unref(prerolled);

  GstElement* queue = gst_bin_get_by_name(GST_BIN(playbin), kPlaysinkAudioQueue);
  ASSERT_NE(queue, nullptr) << "playsink names its audio queue otherwise now";
  EXPECT_NE(g_object_class_find_property(G_OBJECT_GET_CLASS(queue), "max-size-time"), nullptr);
  GstElementFactory* factory = gst_element_get_factory(queue);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(GST_OBJECT_NAME(factory), "queue");
  gst_object_unref(queue);

  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(playbin);
  g_free(uri);
  unlink(path);
}

}  // namespace
