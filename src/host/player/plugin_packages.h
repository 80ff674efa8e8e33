#pragma once
// Which Debian package brings what GStreamer asks its codec installer for, for the formats a
// QQ Zone list holds; empty for any other.

#include <QString>

QString DebianPackageFor(const QString& installer_detail);
// The first package known for any of them.
QString DebianPackageFor(const QStringList& installer_details);
