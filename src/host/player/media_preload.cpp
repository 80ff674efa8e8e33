#include "host/player/media_preload.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gst/gst.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "host/player/gst_start.h"
#include "host/player/play_flags.h"

namespace {

// Any network address: its source is whatever handles the scheme, as uridecodebin finds it.
constexpr const char* kSampleAddress = "http://127.0.0.1/";

// Made for every address whatever it holds: uridecodebin's and decodebin's pieces, the network
// buffer, and playsink's audio path with its software volume.
constexpr const char* kAroundEveryAddress[] = {
    "uridecodebin", "decodebin", "typefind", "queue2", "multiqueue",   "input-selector",
    "tee",          "queue",     "identity", "volume", "audioconvert", "audioresample",
};

// decodebin plugs, for each kind of data found, the best-ranked element that takes it. Asking the
// registry the same question picks what it will pick, whichever decoder packages are installed.
struct Step {
  const char* caps;
  GstElementFactoryListType kind;
};

// Type finding names each first step's data. Most songs of the lists are MP3 (often behind an
// ID3 tag) or M4A (AAC in an MP4 file); the few WAV ones need nothing that the silence played
// below as WAV leaves unloaded.
constexpr Step kMp3[] = {
    {"application/x-id3", GST_ELEMENT_FACTORY_TYPE_DEMUXER},
    {"audio/mpeg, mpegversion=(int)1, layer=(int)3", GST_ELEMENT_FACTORY_TYPE_PARSER},
    {"audio/mpeg, mpegversion=(int)1, layer=(int)3, parsed=(boolean)true",
     GST_ELEMENT_FACTORY_TYPE_DECODER},
};
constexpr Step kM4a[] = {
    {"audio/x-m4a", GST_ELEMENT_FACTORY_TYPE_DEMUXER},
    {"audio/mpeg, mpegversion=(int)4, stream-format=(string)raw", GST_ELEMENT_FACTORY_TYPE_PARSER},
    {"audio/mpeg, mpegversion=(int)4, stream-format=(string)raw, framed=(boolean)true",
     GST_ELEMENT_FACTORY_TYPE_DECODER},
};

// Below full volume, so that the volume element works on the samples rather than passing them.
constexpr gdouble kSilenceVolume = 0.5;
constexpr GstClockTime kSilenceLimit = 5 * GST_SECOND;
// A silence stays within one page, the least a pipe holds, so that writing it all before it
// plays never blocks.
constexpr std::size_t kPipePage = 4096;

constexpr guint32 kWavRate = 44100;
constexpr guint32 kWavBytes = kWavRate / 50 * 2;  // 20 ms, mono, 16 bits
// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo, 417 bytes a frame; zero side information
// and main data decode to silence. Type finding wants a few frames in a row.
constexpr char kMp3FrameHeader[] = {'\xFF', '\xFB', '\x90', '\x64'};
constexpr std::size_t kMp3FrameBytes = 417;
constexpr int kMp3Frames = 8;

// Making one loads its plugin and sets up its class (pads, caps, properties) for good.
void MakeAndDrop(GstElement* element) {
  if (element != nullptr) gst_object_unref(gst_object_ref_sink(element));
}

// Type finding loads each finder as it first asks it, the whole plugin with it.
void LoadTypeFindersOf(GstCaps* found) {
  GList* finders = gst_type_find_factory_get_list();
  for (GList* item = finders; item != nullptr; item = item->next) {
    auto* finder = GST_TYPE_FIND_FACTORY(item->data);
    GstCaps* caps = gst_type_find_factory_get_caps(finder);
    if (caps == nullptr || gst_caps_can_intersect(caps, found) == FALSE) continue;
    if (GstPluginFeature* loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(finder))) {
      gst_object_unref(loaded);
    }
  }
  gst_plugin_feature_list_free(finders);
}

void MakeBestFor(const Step& step) {
  GstCaps* caps = gst_caps_from_string(step.caps);
  if (caps == nullptr) return;
  GList* all = gst_element_factory_list_get_elements(step.kind, GST_RANK_MARGINAL);
  GList* takers = gst_element_factory_list_filter(all, caps, GST_PAD_SINK, FALSE);
  if (takers != nullptr) {
    MakeAndDrop(gst_element_factory_create(GST_ELEMENT_FACTORY(takers->data), nullptr));
  }
  gst_plugin_feature_list_free(takers);
  gst_plugin_feature_list_free(all);
  gst_caps_unref(caps);
}

template <std::size_t N>
void PreloadSong(const Step (&steps)[N]) {
  GstCaps* found = gst_caps_from_string(steps[0].caps);
  if (found != nullptr) {
    LoadTypeFindersOf(found);
    gst_caps_unref(found);
  }
  for (const Step& step : steps) MakeBestFor(step);
}

void PutLittleEndian(std::string& out, guint32 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
}

std::string SilentWav() {
  std::string wav = "RIFF";
  PutLittleEndian(wav, 36 + kWavBytes, 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);  // the format chunk's size
  PutLittleEndian(wav, 1, 2);   // PCM
  PutLittleEndian(wav, 1, 2);   // channels
  PutLittleEndian(wav, kWavRate, 4);
  PutLittleEndian(wav, kWavRate * 2, 4);  // bytes a second
  PutLittleEndian(wav, 2, 2);             // bytes a frame
  PutLittleEndian(wav, 16, 2);            // bits a sample
  wav += "data";
  PutLittleEndian(wav, kWavBytes, 4);
  wav.append(kWavBytes, '\0');
  return wav;
}

std::string SilentMp3() {
  std::string frame(kMp3FrameHeader, sizeof kMp3FrameHeader);
  frame.resize(kMp3FrameBytes, '\0');
  std::string mp3;
  for (int i = 0; i < kMp3Frames; ++i) mp3 += frame;
  return mp3;
}

// Up to a pipe page, a write to a pipe goes in whole or not at all.
bool WriteAtOnce(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Loaded classes are not all that a first address pays for: playbin's first run also starts
// GStreamer's streaming threads, builds playsink's audio chain and negotiates caps along it,
// opens the decoder, compiles the audio elements' sample loops and takes the system clock. A
// short silence from a pipe, through a playbin of its own into a fake sink as fast as it decodes,
// runs all that here, touching neither the network nor the sound device.
void PlaySilence(const std::string& clip) {
  int ends[2];
  if (clip.size() > kPipePage || pipe2(ends, O_CLOEXEC) != 0) return;
  // Should the pipe hold less after all, the write fails rather than waits for a reader.
  const bool written = fcntl(ends[1], F_SETFL, O_NONBLOCK) == 0 && WriteAtOnce(ends[1], clip);
  close(ends[1]);
  GstElement* playbin = written ? gst_element_factory_make("playbin", nullptr) : nullptr;
  GstElement* sink = playbin != nullptr ? gst_element_factory_make("fakesink", nullptr) : nullptr;
  if (playbin != nullptr) gst_object_ref_sink(playbin);
  if (sink != nullptr) {
    const std::string uri = "fd://" + std::to_string(ends[0]);
    g_object_set(sink, "sync", FALSE, nullptr);
    g_object_set(playbin, "uri", uri.c_str(), "audio-sink", sink, "flags",
                 kPlayFlagAudio | kPlayFlagSoftVolume, "volume", kSilenceVolume, nullptr);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(playbin);
    GstMessage* end = gst_bus_timed_pop_filtered(
        bus, kSilenceLimit, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (end != nullptr) gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(playbin, GST_STATE_NULL);
  }
  if (playbin != nullptr) gst_object_unref(playbin);
  close(ends[0]);
}

// The HTTP source's first connection sets up what GIO then keeps for the whole process: the TLS
// backend with the system's certificates, read even for a plain http address, and the proxy
// resolver with the desktop's proxy settings, which its first answer reads.
void LoadNetworkDefaults() {
  if (GTlsDatabase* certificates =
          g_tls_backend_get_default_database(g_tls_backend_get_default())) {
    g_object_unref(certificates);
  }
  g_strfreev(
      g_proxy_resolver_lookup(g_proxy_resolver_get_default(), kSampleAddress, nullptr, nullptr));
}

}  // namespace

void PreloadMediaElements() {
  if (!StartGStreamer()) return;
  // What every address needs first, then each kind of song, the most common first; the
  // decoders' plugin, libav, is by far the slowest to load.
  MakeAndDrop(gst_element_make_from_uri(GST_URI_SRC, kSampleAddress, nullptr, nullptr));
  for (const char* name : kAroundEveryAddress) {
    MakeAndDrop(gst_element_factory_make(name, nullptr));
  }
  LoadNetworkDefaults();
  PlaySilence(SilentWav());
  PreloadSong(kMp3);
  PlaySilence(SilentMp3());
  PreloadSong(kM4a);
}
