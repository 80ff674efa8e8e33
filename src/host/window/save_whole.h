#pragma once

#include <QString>
#include <string>

// Writes `contents` to `path` whole or not at all: the bytes go to a file beside it that takes
// its place only once all are written, so a failure leaves a file already there as it was.
bool SaveWhole(const QString& path, const std::string& contents);
