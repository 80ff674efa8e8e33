/*
 * Converts between GBK bytes and Unicode with Qt's codecs, going through QString even from UTF-8
 * to GBK and back. Each call makes its own codec, so a character cut off in one text cannot affect
 * the next.
 */
#include "host/text/gbk.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include "host/text/gbk_qt.h"

QString QStringFromGbk(std::string_view gbk) {
  QStringDecoder decoder("GBK");
  return decoder.decode(QByteArrayView(gbk.data(), static_cast<qsizetype>(gbk.size())));
}

Text GbkFromQString(const QString& value) {
  QStringEncoder encoder("GBK");
  const QByteArray bytes = encoder.encode(value);
  return Text(bytes.constData(), static_cast<size_t>(bytes.size()));
}

Text GbkFromUtf8(std::string_view utf8) {
  return GbkFromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string Utf8FromGbk(std::string_view gbk) {
  return QStringFromGbk(gbk).toStdString();
}
