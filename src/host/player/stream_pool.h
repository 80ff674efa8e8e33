#pragma once
// The threads the streams run on, and the spare-stream policy. Each stream has a thread of its own
// for its whole life; once an address plays, the next address's stream is started ahead, its
// pipeline made, so that a new address goes straight to the network. At most one spare waits:
// a second would hold a sound-server connection for a play that rarely comes that fast.

#include <chrono>
#include <condition_variable>
#include <mutex>

class Stream;

class StreamPool {
 public:
  static StreamPool& Instance();

  // The spare stream, or a new one when none is ready. Never null.
  Stream* Take();
  // Starts a spare stream unless one is ready or on its way.
  void LaunchSpare();
  // For a test binary's leak check, once every playback is gone: closes the spare, launches none
  // again, and waits up to `limit` for every stream's thread to end. False when one is still
  // running then: a stream left behind.
  bool EndAll(std::chrono::milliseconds limit);

 private:
  StreamPool() = default;
  Stream* Launch(bool spare);
  // A spare stream whose pipeline is made offers itself; false when another was quicker. One
  // whose pipeline could not be made passes null, so that the next spare can be tried.
  bool Offer(Stream* stream);

  std::mutex mutex_;
  Stream* spare_ = nullptr;  // ready, not yet taken
  bool spare_coming_ = false;
  bool ending_ = false;
  int running_ = 0;  // streams whose thread has not ended
  std::condition_variable ended_;
};
