/*
 * Writes through QSaveFile, which replaces the target only on commit, so a failed write leaves an
 * earlier file intact.
 */
#include "host/window/save_whole.h"

#include <QSaveFile>

bool SaveWhole(const QString& path, const std::string& contents) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const auto size = static_cast<qint64>(contents.size());
  if (file.write(contents.data(), size) != size) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
