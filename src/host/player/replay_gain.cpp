#include "host/player/replay_gain.h"

#include <algorithm>
#include <cmath>

namespace {

// rgvolume's reference level, and the largest volume its volume element takes.
constexpr double kReferenceLevel = 89.0;
constexpr double kLargestVolume = 10.0;

double DbToLinear(double db) {
  return std::pow(10.0, db / 20.0);
}

// A gain beyond what any mastering needs, or a peak that is no level at all, is a broken tag.
bool ValidGain(double db) {
  return db > -60.0 && db < 60.0;
}
bool ValidPeak(double peak) {
  return peak >= 0.0;
}

struct Follow {
  GstElement* volume;  // owned
  GstElement* limit;   // owned
  ReplayGainTags tags;
};

void Apply(const Follow& follow) {
  const ReplayGainSetting setting = ReplayGainFor(follow.tags);
  g_object_set(follow.volume, "volume", setting.volume, nullptr);
  g_object_set(follow.limit, "enabled", static_cast<gboolean>(setting.limit), nullptr);
}

void Read(const GstTagList* list, const char* tag, std::optional<double>& into) {
  gdouble value = 0;
  if (gst_tag_list_get_double(list, tag, &value)) into = value;
}

// On the streaming thread, in the songs' own order: a value set here applies from the next
// sample on, the song's first.
GstPadProbeReturn OnEvent(GstPad* /*pad*/, GstPadProbeInfo* info, gpointer data) {
  auto& follow = *static_cast<Follow*>(data);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
    follow.tags = {};
    Apply(follow);
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
    GstTagList* list = nullptr;
    gst_event_parse_tag(event, &list);
    const ReplayGainTags before = follow.tags;
    Read(list, GST_TAG_TRACK_GAIN, follow.tags.track_gain);
    Read(list, GST_TAG_TRACK_PEAK, follow.tags.track_peak);
    Read(list, GST_TAG_ALBUM_GAIN, follow.tags.album_gain);
    Read(list, GST_TAG_ALBUM_PEAK, follow.tags.album_peak);
    Read(list, GST_TAG_REFERENCE_LEVEL, follow.tags.reference_level);
    const auto same = [](const ReplayGainTags& a, const ReplayGainTags& b) {
      return a.track_gain == b.track_gain && a.track_peak == b.track_peak &&
             a.album_gain == b.album_gain && a.album_peak == b.album_peak &&
             a.reference_level == b.reference_level;
    };
    if (!same(before, follow.tags)) Apply(follow);
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace

ReplayGainSetting ReplayGainFor(const ReplayGainTags& tags) {
  const bool track = tags.track_gain && ValidGain(*tags.track_gain);
  const bool album = tags.album_gain && ValidGain(*tags.album_gain);
  if (!track && !album) return {};
  double gain = track ? *tags.track_gain : *tags.album_gain;
  gain += kReferenceLevel - tags.reference_level.value_or(kReferenceLevel);
  const std::optional<double> peak = track ? tags.track_peak : tags.album_peak;
  const bool peak_known = peak && ValidPeak(*peak);
  // A float decoder's stray sample above full scale is no reason to hold a song down.
  const double level = peak_known ? std::min(*peak, 1.0) : 1.0;
  double volume = DbToLinear(gain);
  if (peak_known && level > 0.0) volume = std::min(volume, 1.0 / level);
  volume = std::min(volume, kLargestVolume);
  return {.volume = volume, .limit = volume > 1.0 && !peak_known};
}

bool FollowReplayGain(GstElement* bin, GstPad* pad) {
  GstElement* volume = gst_bin_get_by_name(GST_BIN(bin), "replay-gain");
  GstElement* limit = gst_bin_get_by_name(GST_BIN(bin), "replay-gain-limit");
  if (volume == nullptr || limit == nullptr) {
    if (volume != nullptr) gst_object_unref(volume);
    if (limit != nullptr) gst_object_unref(limit);
    return false;
  }
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnEvent,
                    new Follow{volume, limit, {}}, [](gpointer data) {
                      auto* follow = static_cast<Follow*>(data);
                      gst_object_unref(follow->volume);
                      gst_object_unref(follow->limit);
                      delete follow;
                    });
  return true;
}
