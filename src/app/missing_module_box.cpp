/*
 * Shows a warning box for a module that could not be loaded. Report may run on any thread and just
 * queues the path to the application object; ShowBoxFor then runs on that object's thread.
 */
#include "app/missing_module_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSet>
#include <string>

#include "host/modules/modules.h"

namespace {

void ShowBoxFor(const QString& path) {
  static QSet<QString> shown;  // UI thread only
  // A path is remembered for the rest of the run, so closing its box does not bring it back.
  if (shown.contains(path)) return;
  shown.insert(path);
  // Not modal: the window stays usable for what still works.
  auto* box = new QMessageBox(
      QMessageBox::Warning, QString::fromUtf8("提示"),
      QString::fromUtf8("无法加载程序组件 %1 ，安装不完整。请重新安装 qzmusic。").arg(path),
      QMessageBox::Ok);
  // Nothing keeps a pointer to the box, so it deletes itself when closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

void Report(const std::string& path) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [file = QString::fromStdString(path)] { ShowBoxFor(file); },
      Qt::QueuedConnection);
}

}  // namespace

void ReportMissingModulesInBoxes() {
  SetMissingModuleReporter(&Report);
}
