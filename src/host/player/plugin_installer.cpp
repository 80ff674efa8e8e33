/*
 * Asks the desktop's codec installer for missing plugins without holding up the calling thread. A
 * detached thread waits for the installer, has GStreamer reread its registry if something was
 * installed, and then queues the caller's callback to the application object's thread.
 */
#include "host/player/plugin_installer.h"

#include <gst/pbutils/pbutils.h>

#include <QCoreApplication>
#include <QPointer>
#include <thread>
#include <utility>
#include <vector>

#include "host/player/gst_start.h"
#include "host/player/missing_plugin.h"

bool CanInstallPlugins() {
  if (!StartGStreamer()) return false;
  StartPluginUtilities();
  return gst_install_plugins_supported() != FALSE;
}

bool InstallPlugins(QObject* owner, const QStringList& installer_details,
                    std::function<void(bool installed)> done) {
  if (installer_details.isEmpty() || !CanInstallPlugins() ||
      gst_install_plugins_installation_in_progress() != FALSE) {
    return false;
  }
  // Copied because the thread outlives this call; the C strings it lists for the installer point
  // into these copies.
  std::vector<std::string> details;
  for (const QString& detail : installer_details) details.push_back(detail.toStdString());
  std::thread([details = std::move(details), owner = QPointer<QObject>(owner),
               done = std::move(done)] {
    std::vector<const gchar*> list;
    for (const std::string& detail : details) list.push_back(detail.c_str());
    list.push_back(nullptr);
    GstInstallPluginsContext* context = gst_install_plugins_context_new();
    gst_install_plugins_context_set_desktop_id(context, "qzmusic.desktop");
    const GstInstallPluginsReturn result = gst_install_plugins_sync(list.data(), context);
    gst_install_plugins_context_free(context);
    // A partial success counts too, since some of the plugins did arrive.
    const bool installed =
        result == GST_INSTALL_PLUGINS_SUCCESS || result == GST_INSTALL_PLUGINS_PARTIAL_SUCCESS;
    if (installed) gst_update_registry();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner, done, installed] {
          // Tested here, on the thread the callback runs on, because the owner may go while the
          // installer is still waiting; the QPointer is null by then.
          if (owner) done(installed);
        },
        Qt::QueuedConnection);
  }).detach();
  return true;
}
