#pragma once
// Which Debian package brings what GStreamer asks its codec installer for, for the formats a
// QQ Zone list holds; empty for any other.

#include <QString>

QString DebianPackageFor(const QString& installer_detail);
