// The song's name for the sound server: what reaches the sink carries the row's title and
// singer, and a sink labelled again for each song of a gapless list keeps one label, not one per
// song before.

#include "host/player/song_label.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// The probes on `pad`: ours, the test's and GStreamer's own.
int ProbesOn(GstPad* pad) {
  int count = 0;
  GST_OBJECT_LOCK(pad);
  for (GHook* hook = g_hook_first_valid(&pad->probes, TRUE); hook != nullptr;
       hook = g_hook_next_valid(&pad->probes, hook, TRUE)) {
    ++count;
  }
  GST_OBJECT_UNLOCK(pad);
  return count;
}

struct SeenTitles {
  std::mutex mutex;
  std::vector<std::string> titles;
};

// Added after the label's probe, so it sees the tag events as the label left them.
GstPadProbeReturn NoteTitle(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer seen) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
  GstTagList* tags = nullptr;
  gst_event_parse_tag(event, &tags);
  gchar* title = nullptr;
  if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &title)) {
    auto& titles = *static_cast<SeenTitles*>(seen);
    const std::lock_guard lock(titles.mutex);
    titles.titles.emplace_back(title);
    g_free(title);
  }
  return GST_PAD_PROBE_OK;
}

class SinkLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gst_init(nullptr, nullptr);
    // A file whose own tags name another song.
    pipeline_ = gst_parse_launch(
        "audiotestsrc num-buffers=5 ! taginject tags=\"title=own,artist=someone\" ! "
        "fakesink name=sink",
        nullptr);
    ASSERT_NE(pipeline_, nullptr) << "taginject is in gstreamer1.0-plugins-good";
    sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
    pad_ = gst_element_get_static_pad(sink_, "sink");
  }
  void TearDown() override {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pad_);
    gst_object_unref(sink_);
    gst_object_unref(pipeline_);
  }
  // Plays the pipeline to its end and gives the titles that reached the sink.
  std::vector<std::string> PlayThrough() {
    gst_pad_add_probe(pad_, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, NoteTitle, &seen_, nullptr);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, 20 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_NE(end, nullptr);
    if (end != nullptr) {
      EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS);
      gst_message_unref(end);
    }
    gst_object_unref(bus);
    const std::lock_guard lock(seen_.mutex);
    return seen_.titles;
  }

  GstElement* pipeline_ = nullptr;
  GstElement* sink_ = nullptr;
  GstPad* pad_ = nullptr;
  SeenTitles seen_;
};

TEST_F(SinkLabelTest, WhatReachesTheSinkIsNamedAfterTheRow) {
  SinkLabel label;
  label.Set(sink_, "晴天", "周杰伦");
  const std::vector<std::string> titles = PlayThrough();
  ASSERT_FALSE(titles.empty());
  for (const std::string& title : titles) EXPECT_EQ(title, "晴天");
}

TEST_F(SinkLabelTest, EachSongOfAGaplessListTakesThePlaceOfTheLastLabel) {
  const int before = ProbesOn(pad_);
  SinkLabel label;
  label.Set(sink_, "first", "a");
  const int labelled = ProbesOn(pad_);
  EXPECT_EQ(labelled, before + 1);
  label.Set(sink_, "second", "b");
  label.Set(sink_, "third", "c");
  EXPECT_EQ(ProbesOn(pad_), labelled);
  const std::vector<std::string> titles = PlayThrough();
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), "third");
  label.Clear();
  EXPECT_EQ(ProbesOn(pad_), before + 1);  // the test's own, added since
}

}  // namespace
