// The media module's entry points: MediaPlayback over GStreamer's playbin (media_engine.h).

#include <gst/gst.h>

#include <chrono>
#include <type_traits>
#include <utility>

#include "host/player/audio_sink.h"
#include "host/player/gst_playback.h"
#include "host/player/media_engine.h"
#include "host/player/media_preload.h"
#include "host/player/plugin_installer.h"
#include "host/player/stream_pool.h"

extern "C" __attribute__((visibility("default"))) void qz_warm_media() {
  static_assert(std::is_same_v<decltype(&qz_warm_media), WarmMediaEntry>);
  // A spare stream starts GStreamer, reads its plugin registry and finds the audio output on a
  // thread of its own; the first address then takes it ready.
  StreamPool::Instance().LaunchSpare();
  // What that address then plugs and sets up (its source and connection, type finding, parser,
  // decoder, the audio path) would still load while the user waits; here it loads beside the
  // spare, on the caller's thread.
  PreloadMediaElements();
}

extern "C" __attribute__((visibility("default"))) MediaPlayback* qz_open_media(
    QObject* owner, const QUrl& address, const QString& title, const QString& singer, float gain,
    bool muted, MediaEvents events) {
  static_assert(std::is_same_v<decltype(&qz_open_media), OpenMediaEntry>);
  return new GstPlayback(owner, address, title, singer, gain, muted, std::move(events));
}

extern "C" __attribute__((visibility("default"))) void qz_use_fake_audio_sink() {
  UseFakeAudioSink();
}

extern "C" __attribute__((visibility("default"))) bool qz_end_media() {
  static_assert(std::is_same_v<decltype(&qz_end_media), EndMediaEntry>);
  // Closing a stream may wait for its source to give up a read; a loopback test's source gives
  // up within seconds.
  constexpr std::chrono::seconds kLimit{30};
  if (!StreamPool::Instance().EndAll(kLimit)) return false;
  if (gst_is_initialized()) gst_deinit();
  return true;
}

extern "C" __attribute__((visibility("default"))) bool qz_can_install_plugins() {
  static_assert(std::is_same_v<decltype(&qz_can_install_plugins), CanInstallPluginsEntry>);
  return CanInstallPlugins();
}

extern "C" __attribute__((visibility("default"))) bool qz_install_plugins(
    QObject* owner, const QStringList& installer_details, std::function<void(bool)> done) {
  static_assert(std::is_same_v<decltype(&qz_install_plugins), InstallPluginsEntry>);
  return InstallPlugins(owner, installer_details, std::move(done));
}
