#pragma once

#include <functional>

class QWidget;

// Runs `work` once, from the event loop, after `window` has painted for the first time: work
// that may wait on other processes (the session bus) then never holds back the first frame.
void RunAfterFirstPaint(QWidget& window, std::function<void()> work);
