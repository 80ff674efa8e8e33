#pragma once

#include <functional>

// Runs `routine` on a new thread that nobody joins; false when no thread could be made.
bool StartWorker(std::function<void()> routine);
