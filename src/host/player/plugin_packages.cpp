/*
 * Finds a Debian package by comparing the last field of an installer detail with a table of
 * prefixes, the first match winning; a list of details gives the first package found.
 */
#include "host/player/plugin_packages.h"

#include <QStringList>
#include <array>
#include <utility>

namespace {

// The last field of an installer detail names what is wanted: "decoder-" and the stream's caps.
constexpr std::array<std::pair<const char*, const char*>, 13> kPackages{{
    {"decoder-video/x-ms-asf", "gstreamer1.0-plugins-ugly"},
    {"decoder-audio/x-wma", "gstreamer1.0-libav"},
    {"decoder-audio/mpeg, mpegversion=(int)4", "gstreamer1.0-libav"},
    {"decoder-audio/mpeg, mpegversion=(int)2", "gstreamer1.0-libav"},
    {"decoder-audio/mpeg, mpegversion=(int)1", "gstreamer1.0-plugins-good"},
    {"decoder-audio/x-alac", "gstreamer1.0-libav"},
    {"decoder-audio/x-ac3", "gstreamer1.0-libav"},
    {"decoder-video/quicktime", "gstreamer1.0-plugins-good"},
    {"decoder-audio/x-flac", "gstreamer1.0-plugins-good"},
    {"decoder-audio/x-wav", "gstreamer1.0-plugins-good"},
    {"decoder-application/ogg", "gstreamer1.0-plugins-base"},
    {"decoder-audio/x-vorbis", "gstreamer1.0-plugins-base"},
    {"decoder-audio/x-opus", "gstreamer1.0-plugins-base"},
}};

}  // namespace

QString DebianPackageFor(const QString& installer_detail) {
  // A detail ending in "|decoder-audio/mpeg, mpegversion=(int)1, layer=(int)3" is cut to what
  // follows the last bar, and the row for mpegversion=(int)1 gives gstreamer1.0-plugins-good. A
  // detail without a bar is compared whole.
  const QString wanted = installer_detail.section(QLatin1Char('|'), -1);
  for (const auto& [prefix, package] : kPackages) {
    if (wanted.startsWith(QLatin1String(prefix))) return QString::fromLatin1(package);
  }
  return {};
}

QString DebianPackageFor(const QStringList& installer_details) {
  for (const QString& detail : installer_details) {
    // A detail the table does not know is passed over, so the result is empty only when none of
    // them matched.
    if (QString package = DebianPackageFor(detail); !package.isEmpty()) return package;
  }
  return {};
}
