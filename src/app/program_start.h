#pragma once
// How the program starts, step by step: main() runs these, and so does every benchmark of the
// window, so that what they measure is the program as its users start it.

#include <functional>

class QApplication;
class MainWindow;

// What the application needs before any window: the names the desktop knows it by, Qt's own
// texts in Chinese, the desktop's colour scheme followed, and a box for each module found
// missing.
void PrepareApplication(QApplication& application);

// Whether the shown window's player goes on the session bus.
enum class OnSessionBus { Published, LeftOut };

// Shows `window`; once it has painted for the first time, publishes its player on the session
// bus and keeps the machine awake while it plays (unless left out), begins loading libcurl and
// GStreamer in the background, then runs `then`. Returns at once.
void ShowWindow(MainWindow& window, OnSessionBus bus = OnSessionBus::Published,
                std::function<void()> then = {});
