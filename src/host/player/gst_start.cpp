#include "host/player/gst_start.h"

#include <gst/gst.h>

namespace {

// Debian ranks every MP3 decoder it ships alike, and decodebin then takes libav's by its name;
// mpg123's decodes the same frames with half the CPU, the largest share of the audio threads'.
void PreferTheCheaperMp3Decoder() {
  GstElementFactory* mpg123 = gst_element_factory_find("mpg123audiodec");
  if (mpg123 == nullptr) return;
  gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(mpg123), GST_RANK_PRIMARY);
  gst_object_unref(mpg123);
}

}  // namespace

bool StartGStreamer() {
  static const bool started = [] {
    if (gst_init_check(nullptr, nullptr, nullptr) == FALSE) return false;
    PreferTheCheaperMp3Decoder();
    return true;
  }();
  return started;
}
