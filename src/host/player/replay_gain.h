#pragma once
// A song that carries ReplayGain tags plays at its track gain (its album gain where it has no
// track gain), with a limiter against clipping where the gain could clip; a song without them
// plays as it is. Decided anew at each song's stream start: in a gapless list one pipeline plays
// every song, and GStreamer's rgvolume keeps the song before's gain until an end of stream that
// a gapless hand-over never sends.

#include <gst/gst.h>

#include <optional>

// What a song's tags say, in dB and as a linear peak.
struct ReplayGainTags {
  std::optional<double> track_gain;
  std::optional<double> track_peak;
  std::optional<double> album_gain;
  std::optional<double> album_peak;
  std::optional<double> reference_level;
};

struct ReplayGainSetting {
  double volume = 1.0;  // linear
  bool limit = false;   // the gain may take samples past full scale
};

// As rgvolume determines it in track mode, with no pre-amplification and no headroom.
ReplayGainSetting ReplayGainFor(const ReplayGainTags& tags);

// The elements between the decoder's output and the rest of the filter, as a launch description:
// the gain works on floating-point samples, and the way back leaves an untouched song's samples
// as they were.
inline constexpr const char* kReplayGainChain =
    "audioconvert ! volume name=replay-gain ! rglimiter name=replay-gain-limit enabled=false ! "
    "audioconvert dithering=none noise-shaping=none";

// Sets the two elements of `bin` named above from the tags that pass `pad`, song by song. False
// when `bin` lacks them.
bool FollowReplayGain(GstElement* bin, GstPad* pad);
