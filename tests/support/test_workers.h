#pragma once
// Worker threads a test can steer: numbered in the order they start, each fetch held until the
// test opens its worker's gate, and counted when they end. Destroy the window (or detach its
// services) before this, so that no worker still waits for the UI thread when it is joined.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "host/window/qt_runtime_services.h"

class TestWorkers {
 public:
  using Answer = std::function<Text(int worker, const Text& address)>;

  TestWorkers() = default;
  TestWorkers(const TestWorkers&) = delete;
  TestWorkers& operator=(const TestWorkers&) = delete;
  ~TestWorkers() {
    OpenAll();
    for (std::thread& thread : threads_) thread.join();
  }

  WorkerLauncher Launcher() {
    return [this](std::function<void()> routine) {
      const std::lock_guard lock(mutex_);
      const int number = static_cast<int>(threads_.size());
      threads_.emplace_back([this, number, routine = std::move(routine)] {
        current_number = number;
        routine();
        ++finished_;
      });
      return true;
    };
  }

  // A fetch that waits for its worker's gate, then answers from `answer`. Like libcurl's, it asks
  // `abandoned` now and then while it waits, and gives up with the empty text when told to.
  HttpFetch GatedFetch(Answer answer) {
    return [this, answer = std::move(answer)](const Text& address,
                                              const std::function<bool()>& abandoned) {
      const int worker = current_number;
      {
        std::unique_lock lock(mutex_);
        ++fetching_;
        while (!all_open_ && !open_.contains(worker)) {
          if (abandoned && abandoned()) {
            ++abandoned_;
            return Text();
          }
          opened_.wait_for(lock, std::chrono::milliseconds(5));
        }
      }
      return answer(worker, address);
    };
  }

  void Open(int worker) {
    const std::lock_guard lock(mutex_);
    open_.insert(worker);
    opened_.notify_all();
  }
  void OpenAll() {
    const std::lock_guard lock(mutex_);
    all_open_ = true;
    opened_.notify_all();
  }

  int Started() {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
  }
  int Fetching() {
    const std::lock_guard lock(mutex_);
    return fetching_;
  }
  int Finished() const { return finished_; }
  int Abandoned() {
    const std::lock_guard lock(mutex_);
    return abandoned_;
  }

 private:
  static inline thread_local int current_number = -1;

  std::mutex mutex_;
  std::condition_variable opened_;
  std::set<int> open_;
  bool all_open_ = false;
  int fetching_ = 0;
  int abandoned_ = 0;
  std::atomic<int> finished_{0};
  std::vector<std::thread> threads_;
};
