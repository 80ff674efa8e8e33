#pragma once
// The desktop's codec installer, as GStreamer reaches it (on Debian, PackageKit's helper).

#include <QObject>
#include <QStringList>
#include <functional>

bool CanInstallPlugins();

// Runs the installer on a thread of its own, since it waits for the user and for the packages;
// `done` comes on the UI thread, after GStreamer has read its plugins anew, unless `owner` is gone
// by then. False: the installer could not be started.
bool InstallPlugins(QObject* owner, const QStringList& installer_details,
                    std::function<void(bool installed)> done);
