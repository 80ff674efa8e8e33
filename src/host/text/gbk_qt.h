#pragma once
// The GBK boundary in Qt's own types, for the host and the window.

#include <QString>
#include <string_view>

#include "host/text/text.h"

QString QStringFromGbk(std::string_view gbk);
Text GbkFromQString(const QString& value);
