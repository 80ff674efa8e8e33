#include "host/player/stream_pool.h"

#include <pthread.h>

#include <thread>
#include <utility>

#include "host/player/song_download.h"
#include "host/player/stream.h"

StreamPool& StreamPool::Instance() {
  // Never destroyed: a stream's thread may still run while the program exits. The exit closes
  // the sound server's connection, and the server drops its streams with it.
  static auto* const pool = new StreamPool;
  return *pool;
}

Stream* StreamPool::Take() {
  {
    const std::lock_guard lock(mutex_);
    if (Stream* spare = std::exchange(spare_, nullptr)) return spare;
  }
  return Launch(false);
}

void StreamPool::LaunchSpare() {
  {
    const std::lock_guard lock(mutex_);
    if (spare_ != nullptr || spare_coming_ || ending_) return;
    spare_coming_ = true;
  }
  Launch(true);
}

bool StreamPool::Offer(Stream* stream) {
  const std::lock_guard lock(mutex_);
  spare_coming_ = false;
  if (stream == nullptr || spare_ != nullptr || ending_) return false;
  spare_ = stream;
  return true;
}

Stream* StreamPool::Launch(bool spare) {
  // A spare offers itself once its pipeline is made; one whose pipeline failed lets the next
  // spare be tried.
  StreamHooks hooks{.made = nullptr, .done_starting = [this] { LaunchSpare(); }};
  if (spare) hooks.made = [this](Stream* made) { return Offer(made); };
  auto* stream = new Stream(spare, std::move(hooks));
  {
    const std::lock_guard lock(mutex_);
    ++running_;
  }
  std::thread([this, stream] {
    pthread_setname_np(pthread_self(), "qz-stream");
    stream->Run();
    delete stream;
    const std::lock_guard lock(mutex_);
    --running_;
    ended_.notify_all();
  }).detach();
  return stream;
}

bool StreamPool::EndAll(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ending_ = true;
  if (Stream* spare = std::exchange(spare_, nullptr)) {
    spare->Post([](Stream& stream) { stream.Close(); });
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (!ended_.wait_until(lock, deadline, [this] { return running_ == 0; })) return false;
  lock.unlock();
  // The streams let go of their downloads as they end; a download's thread then ends its fetch.
  return SongDownload::WaitForAllToEnd(deadline);
}
