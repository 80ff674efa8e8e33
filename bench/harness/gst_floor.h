#pragma once
// GStreamer's own ways of playing and decoding, the floors of the play figures, in a module the
// harness loads only where a floor is measured: linked into the harness, GStreamer's libraries
// would be loaded before our player's first song, which then would not pay for them as the
// program's does.

#include <cstddef>

struct GstFloor {
  // gst_init; the clock of a fresh process's first playbin starts before it.
  void (*init)();
  // A playbin made for `uri` and set playing, nothing else: into the sink autoaudiosink
  // settles on, as the media module finds it (`settled_sink`, a fakesink with sync on when it
  // finds none), or into playbin's own choice (autoaudiosink, which probes the outputs each time).
  void* (*start_playbin)(const char* uri, bool settled_sink);
  // PLAYING, and its position query past 1 ms.
  bool (*playbin_sounds)(void* playbin);
  void (*end_playbin)(void* playbin);
  // How many mono 44.1 kHz samples `path` decodes to as the player decodes it (its GStreamer
  // start, uridecodebin), and how many of them at its start and at its end are of magnitude below
  // `quiet`; false when it does not decode.
  bool (*decoded_edges)(const char* path, int quiet, std::size_t* samples, std::size_t* lead,
                        std::size_t* trail);
};

inline constexpr const char* kGstFloorModule = "libqz_bench_gst.so";
inline constexpr const char* kGstFloorSymbol = "qz_bench_gst_floor";

// The module's entry, loaded on first use; null (and said on stderr) when it cannot be.
const GstFloor* LoadGstFloor();
