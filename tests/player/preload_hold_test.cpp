// The hold on a preloaded pipeline: its source passes the bytes it is allowed and then waits,
// nothing reaches the sink meanwhile, and once let go the whole stream flows to the sink.

#include "host/player/preload_hold.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

constexpr guint kBufferBytes = 1000;
constexpr int kBuffers = 50;
constexpr gint64 kLimitUs = 20 * G_USEC_PER_SEC;  // a safety limit for a slow machine

// Polls `done` until it holds, up to the safety limit: each state it waits for comes for sure.
template <typename Done>
bool Reaches(Done done) {
  const gint64 until = g_get_monotonic_time() + kLimitUs;
  while (!done()) {
    if (g_get_monotonic_time() > until) return false;
    g_usleep(1000);
  }
  return true;
}

struct Counts {
  std::atomic<guint64> past_source{0};  // bytes the source passed
  std::atomic<int> rendered{0};         // buffers the sink took
};

GstPadProbeReturn CountBytes(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer counts) {
  static_cast<Counts*>(counts)->past_source += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
  return GST_PAD_PROBE_OK;
}

// A pipeline of GStreamer's test elements: a source of 50 buffers of 1000 bytes, into a sink
// named "sink" that counts what it renders, through whatever lies between.
class PreloadHoldTest : public ::testing::Test {
 protected:
  void Launch(const char* between) {
    gst_init(nullptr, nullptr);
    const std::string description =
        std::string("fakesrc name=source num-buffers=50 sizetype=fixed sizemax=1000 ! ") + between +
        "fakesink name=sink signal-handoffs=true sync=false";
    pipeline_ = gst_parse_launch(description.c_str(), nullptr);
    ASSERT_NE(pipeline_, nullptr);
    source_ = gst_bin_get_by_name(GST_BIN(pipeline_), "source");
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    GstPad* source_out = gst_element_get_static_pad(source_, "src");
    gst_pad_add_probe(source_out, GST_PAD_PROBE_TYPE_BUFFER, CountBytes, &counts_, nullptr);
    gst_object_unref(source_out);
    g_signal_connect(sink_, "handoff",
                     G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer counts) {
                       ++static_cast<Counts*>(counts)->rendered;
                     }),
                     &counts_);
  }

  void TearDown() override {
    if (pipeline_ == nullptr) return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(source_);
    gst_object_unref(sink_);
    gst_object_unref(pipeline_);
  }

  static bool Blocking(GstElement* element, const char* pad_name) {
    GstPad* pad = gst_element_get_static_pad(element, pad_name);
    const bool blocking = gst_pad_is_blocking(pad) != FALSE;
    gst_object_unref(pad);
    return blocking;
  }

  bool Ended() const {
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, kLimitUs * GST_USECOND, GST_MESSAGE_EOS);
    gst_object_unref(bus);
    if (message == nullptr) return false;
    gst_message_unref(message);
    return true;
  }

  GstElement* pipeline_ = nullptr;
  GstElement* source_ = nullptr;
  GstElement* sink_ = nullptr;
  Counts counts_;
};

TEST_F(PreloadHoldTest, TheSourcePassesItsBytesAndWaitsUntilLetGo) {
  Launch("queue ! ");
  // The sink of another pipeline: only the source is held here.
  auto* elsewhere = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
  PreloadHold hold;
  hold.Begin(elsewhere, 5 * kBufferBytes + kBufferBytes / 2);
  hold.OnSource(source_);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);

  ASSERT_TRUE(Reaches([this] { return Blocking(source_, "src"); }));
  EXPECT_EQ(counts_.past_source, 5 * kBufferBytes);  // whole buffers within the bytes allowed

  hold.End();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(counts_.past_source, kBuffers * kBufferBytes);
  EXPECT_EQ(counts_.rendered, kBuffers);
  gst_object_unref(elsewhere);
}

TEST_F(PreloadHoldTest, NothingReachesTheSinkUntilLetGo) {
  Launch("");
  PreloadHold hold;
  hold.Begin(sink_, kBuffers * kBufferBytes);
  hold.OnSource(source_);
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);

  ASSERT_TRUE(Reaches([this] { return Blocking(sink_, "sink"); }));
  EXPECT_EQ(counts_.rendered, 0);
  // Not even a preroll: the sink has had no buffer.
  EXPECT_EQ(gst_element_get_state(pipeline_, nullptr, nullptr, 0), GST_STATE_CHANGE_ASYNC);

  hold.End();
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(counts_.rendered, kBuffers);
}

TEST_F(PreloadHoldTest, ASourceMadeWhenNotHoldingIsLeftAlone) {
  Launch("queue ! ");
  PreloadHold hold;
  hold.Begin(sink_, kBufferBytes);
  hold.End();
  hold.OnSource(source_);  // as a later source of the same pipeline, once taken up
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(counts_.rendered, kBuffers);
}

TEST_F(PreloadHoldTest, APipelineTornDownWhileHeldLetsItsThreadsGo) {
  Launch("queue ! ");
  PreloadHold hold;
  hold.Begin(sink_, kBufferBytes);
  hold.OnSource(source_);
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  ASSERT_TRUE(Reaches([this] { return Blocking(sink_, "sink"); }));
  // Down to NULL with both pads held: it returns, as a preload dropped unplayed must.
  EXPECT_EQ(gst_element_set_state(pipeline_, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
  EXPECT_EQ(counts_.rendered, 0);
}

}  // namespace
