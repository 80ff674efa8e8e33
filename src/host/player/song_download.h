#pragma once
// The following song's bytes, fetched once and kept, so that whatever plays it (the pipeline it
// is handed over to at the end of the song before, or a pipeline of its own when the user skips
// to it) reads the same download instead of fetching the address again.
//
// The fetch can come in two steps, so that it never takes the link from the song still coming
// in: first only the song's start, with a Range request (the least a skip to it needs to sound),
// and the rest once the song before is all received (TakeRest()). A download without a start
// step fetches the whole song at once.
//
// The download runs on a thread of its own, through libcurl, asking as the HTTP source playbin
// would (its user agent, its proxy, the system's certificates; a broken link taken up where it
// broke, as often). It ends when the download is done, fails, or the last owner lets go of it
// (a second later at most). Readers on any thread.

#include <gst/gst.h>

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/player/received_message.h"

class SongDownload;

// The following song's download, one for the playback and its stream alike: whichever asks first
// begins it, the other takes it up, so that a hand-over and a preload never fetch it twice.
class FollowingDownload {
 public:
  // The download of `token`'s address, begun now unless it was or one of the address is at hand.
  // Null for an address not fetched over HTTP.
  std::shared_ptr<SongDownload> For(quint64 token, const std::string& uri, guint64 start_bytes);
  // Lets go of the download unless it is `token`'s.
  void DropUnless(quint64 token);

 private:
  std::mutex mutex_;
  quint64 token_ = 0;
  std::shared_ptr<SongDownload> download_;
};

class SongDownload {
 public:
  // Starts fetching `uri`; `start_bytes` 0: the whole song at once.
  static std::shared_ptr<SongDownload> Begin(const std::string& uri, guint64 start_bytes);
  // The download an address of ours names, while someone still owns it.
  static std::shared_ptr<SongDownload> Find(const std::string& address);
  // A download of `uri` that someone still owns and that has not failed, null when there is none:
  // a song played again (repeated, or a row of the same address) reads the bytes at hand.
  static std::shared_ptr<SongDownload> Live(const std::string& uri);
  static constexpr const char* kScheme = "qzprepared";
  // For a test binary's leak check, once nobody owns a download: waits until every download's
  // thread has ended its fetch. False when one still runs at `deadline`.
  static bool WaitForAllToEnd(std::chrono::steady_clock::time_point deadline);

  SongDownload(const SongDownload&) = delete;
  SongDownload& operator=(const SongDownload&) = delete;
  ~SongDownload();  // stops the fetch

  // What a pipeline is given to read this download.
  const std::string& Address() const { return address_; }
  const std::string& Uri() const { return uri_; }
  // Lets the rest follow the start. Any thread; once is enough.
  void TakeRest();

  enum class Status { kData, kEnd, kFailed, kInterrupted };
  // Waits until the bytes at `offset` are in (up to `size` of them are copied to `out`), the
  // download ended or failed, or the reader's `interrupted` is set and WakeReaders() called.
  Status Read(guint64 offset, guint size, std::string* out, const std::atomic<bool>& interrupted);
  void WakeReaders();
  // The song's whole size, once its host said it.
  std::optional<guint64> Size();
  // How much of it is in, from its start.
  guint64 BytesIn();
  // The host's answer's headers, as the HTTP source passes them down (null until they came).
  // The caller owns the copy.
  GstEvent* HeadersEvent();
  // Why it failed; the caller owns the copy. Null while it has not.
  GError* Failure();
  // Calls `done` once the download is whole (the wait between its start and its rest is not
  // counted as receiving) (at once, and 0 is returned, if it is), on whichever
  // thread finds it so. Forget() with what it returned takes the call back.
  int WhenWhole(std::function<void(const Received&)> done);
  void Forget(int waiter);

  struct State;  // shared with the download's thread

 private:
  SongDownload(std::string uri, std::string address, std::shared_ptr<State> state);

  const std::string uri_;
  const std::string address_;
  std::shared_ptr<State> state_;
};
