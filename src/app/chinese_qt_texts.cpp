#include "app/chinese_qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void UseChineseQtTexts(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  // Only Qt Base's texts ever show, so only its catalogue, named in full: found at the first try,
  // where the locale's form first tries a dozen names Qt does not ship.
  if (translator->load(QStringLiteral("qtbase_zh_CN"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;  // without the translations package the buttons stay in English
  }
}
