// Even loudness where the song says how: the gain its ReplayGain tags give, and, through the
// filter's own elements, songs of one stream one after another as a gapless list plays them: a
// tagged song at its gain, an untagged one after it exactly as it is.

#include "host/player/replay_gain.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Each row feeds one set of tags to ReplayGainFor and checks both halves of the answer: the linear
// volume, and whether a limiter has to guard it.
TEST(ReplayGain, TheTagsGiveTheGain) {
  using Db = std::optional<double>;
  const Db none;
  struct Case {
    const char* name;
    // The gains and the reference level are in decibels; the peak is linear, with 1.0 as full
    // scale. An empty optional stands for a missing tag.
    Db track_gain, track_peak, album_gain, reference_level;
    double volume;
    bool limit;
  };
  const double plus_6db = std::pow(10.0, 6.0 / 20.0);
  // Decibels turn into a factor as 10^(dB/20), so -6.0206 gives 0.5. ReplayGain's usual reference
  // is 89 dB: a song measured against 95 with gain 0 needs 89 - 95 = -6 dB, or 0.5012. A peak caps
  // the volume at 1/peak: 0.8 allows 1.25, less than the 1.995 that 6 dB asks for, while 0.25
  // allows 4 and 1.2 allows 0.83, both above what their rows ask for.
  for (const Case& c : {
           Case{"no tags", none, none, none, none, 1.0, false},
           Case{"track gain", -6.0206, none, none, none, 0.5, false},
           Case{"album gain where no track gain", none, none, -6.0206, none, 0.5, false},
           Case{"track gain before album gain", 0.0, none, -6.0, none, 1.0, false},
           Case{"another reference level", 0.0, none, none, 95.0, 0.5012, false},
           Case{"louder, the peak known", 6.0, 0.25, none, none, plus_6db, false},
           Case{"louder, held under full scale by the peak", 6.0, 0.8, none, none, 1.25, false},
           Case{"louder, no peak: limited", 6.0, none, none, none, plus_6db, true},
           Case{"a peak past full scale holds nothing down", -3.0, 1.2, none, none,
                std::pow(10.0, -3.0 / 20.0), false},
           Case{"a broken gain is no gain", 400.0, none, none, none, 1.0, false},
       }) {
    SCOPED_TRACE(c.name);
    ReplayGainTags tags;
    tags.track_gain = c.track_gain;
    tags.track_peak = c.track_peak;
    tags.album_gain = c.album_gain;
    tags.reference_level = c.reference_level;
    const ReplayGainSetting setting = ReplayGainFor(tags);
    // Tight enough to tell 0.5012 from 0.5.
    EXPECT_NEAR(setting.volume, c.volume, 1e-3);
    EXPECT_EQ(setting.limit, c.limit);
  }
}

constexpr int kRate = 8000;
constexpr int kSamples = 800;

// The samples that reached the sink, one list per stream start.
struct Heard {
  // Held both while the probe adds samples and while the test copies them out.
  std::mutex mutex;
  std::vector<std::vector<std::int16_t>> songs;
};

GstPadProbeReturn Hear(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
  auto& heard = *static_cast<Heard*>(data);
  const std::lock_guard lock(heard.mutex);
  // The probe is called for events as well as buffers, and the info holds one or the other, so the
  // type is checked before either is read.
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) == 0) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START) {
      heard.songs.emplace_back();
    }
    return GST_PAD_PROBE_OK;
  }
  GstMapInfo map;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // back() needs a list to exist, so a buffer ahead of the first stream start is passed over.
  if (!heard.songs.empty() && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    const auto* samples = reinterpret_cast<const std::int16_t*>(map.data);
    heard.songs.back().insert(heard.songs.back().end(), samples,
                              samples + map.size / sizeof(std::int16_t));
    gst_buffer_unmap(buffer, &map);
  }
  return GST_PAD_PROBE_OK;
}

// One stream through the replay gain chain into a fake sink, the songs pushed by the test itself,
// in the order a gapless pipeline passes them.
class ReplayGainChain : public testing::Test {
 protected:
  void SetUp() override {
    gst_init(nullptr, nullptr);
    pipeline_ = gst_pipeline_new(nullptr);
    GError* error = nullptr;
    // TRUE gives the bin ghost pads for its unlinked ends, which the link to the sink and the
    // "sink" pad lookup below rely on. The caps filter fixes the output as S16LE, the format Hear
    // reads the bytes as.
    GstElement* chain = gst_parse_bin_from_description(
        (std::string(kReplayGainChain) + " ! capsfilter caps=audio/x-raw,format=S16LE").c_str(),
        TRUE, &error);
    ASSERT_EQ(error, nullptr) << error->message;
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // Without async the pipeline reaches PLAYING with no buffer to preroll on, as none comes until
    // the test pushes one; without sync no buffer waits for the clock.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    // The bin takes over both elements, so TearDown releases the pipeline and not them.
    gst_bin_add_many(GST_BIN(pipeline_), chain, sink, nullptr);
    ASSERT_TRUE(gst_element_link(chain, sink));
    GstPad* heard_at = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(heard_at,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      Hear, &heard_, nullptr);
    gst_object_unref(heard_at);
    GstPad* into = gst_element_get_static_pad(chain, "sink");
    // Set up before the source pad is linked, so the first song's events cannot pass unseen.
    ASSERT_TRUE(FollowReplayGain(chain, into));
    source_ = gst_pad_new("songs", GST_PAD_SRC);
    // A pad outside any element is not activated by a state change, and an inactive one refuses
    // what is pushed.
    gst_pad_set_active(source_, TRUE);
    ASSERT_EQ(gst_pad_link(source_, into), GST_PAD_LINK_OK);
    gst_object_unref(into);
    ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }

  void TearDown() override {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(source_);
    gst_object_unref(pipeline_);
  }

  // A song of one level throughout, with its tags (none when null).
  void Push(const char* id, std::int16_t level, GstTagList* tags) {
    // Stream start, caps and segment have to come in this order before a buffer. Each pushed event
    // is given away, but the caps event takes its own reference, hence the unref.
    ASSERT_TRUE(gst_pad_push_event(source_, gst_event_new_stream_start(id)));
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, kRate, "channels", G_TYPE_INT, 1, "layout",
                                        G_TYPE_STRING, "interleaved", nullptr);
    ASSERT_TRUE(gst_pad_push_event(source_, gst_event_new_caps(caps)));
    gst_caps_unref(caps);
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    ASSERT_TRUE(gst_pad_push_event(source_, gst_event_new_segment(&segment)));
    if (tags != nullptr) {
      // The event takes over the list. It goes ahead of the buffer so that the gain can be in
      // force from the song's first sample.
      ASSERT_TRUE(gst_pad_push_event(source_, gst_event_new_tag(tags)));
    }
    std::vector<std::int16_t> samples(kSamples, level);
    GstBuffer* buffer = gst_buffer_new_memdup(samples.data(), samples.size() * sizeof(samples[0]));
    // Every song starts again at zero, within the segment just sent for it.
    GST_BUFFER_PTS(buffer) = 0;
    ASSERT_EQ(gst_pad_push(source_, buffer), GST_FLOW_OK);
  }

  std::vector<std::vector<std::int16_t>> Songs() {
    // Returns a copy, so the caller reads it without the lock.
    const std::lock_guard lock(heard_.mutex);
    return heard_.songs;
  }

  GstElement* pipeline_ = nullptr;
  GstPad* source_ = nullptr;
  Heard heard_;
};

GstTagList* Gain(double track_gain) {
  // The caller owns the list; here Push hands it on to the tag event.
  return gst_tag_list_new(GST_TAG_TRACK_GAIN, track_gain, nullptr);
}

TEST_F(ReplayGainChain, EachSongPlaysAtItsOwnGain) {
  Push("tagged", 16000, Gain(-6.0206));  // half as loud
  Push("untagged", 16000, nullptr);
  Push("limited", 24000, Gain(6.0206));  // twice as loud would clip
  Push("untagged again", 30000, nullptr);

  // Read without waiting: each push must have brought its samples to the sink by the time it
  // returns.
  const std::vector<std::vector<std::int16_t>> songs = Songs();
  ASSERT_EQ(songs.size(), 4U);
  for (const auto& song : songs) ASSERT_EQ(song.size(), static_cast<size_t>(kSamples));
  EXPECT_NEAR(songs[0].front(), 8000, 1);
  // The last sample too, as the gain must hold through the whole song; 1 allows for rounding.
  EXPECT_NEAR(songs[0].back(), 8000, 1);
  // Every sample is compared exactly, so a gain left over from the song before shows, even on a
  // few samples at the start.
  EXPECT_EQ(songs[1], std::vector<std::int16_t>(kSamples, 16000)) << "untouched";
  // Twice 24000 is 48000, past the 16-bit top of 32767, and no peak is tagged: the song must come
  // out louder than it went in, yet short of the top.
  EXPECT_GT(songs[2].front(), 24000);
  EXPECT_LT(songs[2].front(), 32767) << "held under full scale";
  EXPECT_EQ(songs[3], std::vector<std::int16_t>(kSamples, 30000)) << "untouched, unlimited";
}

}  // namespace
