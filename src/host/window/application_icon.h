#pragma once

#include <QIcon>

// The program's icon in 16, 32, 48 and 64 pixels, from the resources the app links in, read
// only when a pixmap is first asked for.
QIcon ApplicationIcon();
