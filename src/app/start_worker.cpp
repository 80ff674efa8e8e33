/*
 * Starts a detached thread and turns the exception for a failed start into false.
 */
#include "app/start_worker.h"

#include <system_error>
#include <thread>
#include <utility>

bool StartWorker(std::function<void()> routine) {
  try {
    std::thread(std::move(routine)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
