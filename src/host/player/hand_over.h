#pragma once
// The gapless hand-over's sequence: the song wanted next, and the one given to the pipeline while
// the song before still plays, from the moment it is handed over, through its stream's start, to
// the switch at its first sound. GStreamer's part (the address, the clock) stays the stream's.
//
// The wanted song is set on the stream's thread and taken, at `about-to-finish`, on a streaming
// thread; everything else runs on the stream's thread. The stream starts that the bus brings tell
// which start is the given song's: the first one posted after the hand-over.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

template <typename Song>  // with a `token`
class HandOver {
 public:
  // The song given to the pipeline, until its stream starts. kHandedOver: the pipeline has its
  // address. kFailed: and the address failed before its sound began, so the song before plays
  // out first.
  enum class Given { kNone, kHandedOver, kFailed };
  enum class Start { kNotIt, kBegins, kSuperseded };

  // The song to go on to, named by `token`; none with an empty one. The last token asked for is
  // the one wanted: a song given before it is superseded.
  void Want(std::optional<Song> song, std::uint64_t token) {
    const std::lock_guard lock(mutex_);
    wanted_token_ = token;
    wanted_ = std::move(song);
  }

  // Each stream start the pipeline posts, on the thread that posts it.
  void CountPostedStart() { ++starts_posted_; }

  // On the streaming thread, at `about-to-finish`: `give(song)` hands the wanted song to the
  // pipeline, under the lock, so that no start posted meanwhile is taken for its own. False when
  // none is wanted or one is given already.
  template <typename Give>
  bool GiveWanted(Give give) {
    const std::lock_guard lock(mutex_);
    if (!wanted_ || given_state_ != Given::kNone) return false;
    give(*wanted_);
    given_ = std::exchange(wanted_, std::nullopt);
    given_state_ = Given::kHandedOver;
    starts_before_hand_over_ = starts_posted_.load();
    return true;
  }

  Given given() const {
    const std::lock_guard lock(mutex_);
    return given_state_;
  }
  bool HandedOver() const { return given() != Given::kNone; }
  bool Failed() const { return given() == Given::kFailed; }
  // Its stream started: it becomes the song reported at its first sound.
  bool Starting() const { return starting_.has_value(); }
  // The pipeline's buffer and its messages are the following song's from the hand-over on.
  bool AnyFollowing() const { return Starting() || HandedOver(); }

  // A stream start read off the bus. kBegins: the given song's, which now waits for its first
  // sound. kSuperseded: the given song's, but another was asked for since; `song` is it, and it
  // is let go.
  Start OnStreamStart(std::optional<Song>& song) {
    ++starts_seen_;
    const std::lock_guard lock(mutex_);
    if (given_state_ == Given::kNone || starts_seen_ <= starts_before_hand_over_) {
      return Start::kNotIt;
    }
    given_state_ = Given::kNone;
    if (given_->token != wanted_token_) {
      song = std::exchange(given_, std::nullopt);
      return Start::kSuperseded;
    }
    starting_ = std::exchange(given_, std::nullopt);
    sounds_at_.reset();
    return Start::kBegins;
  }
  // The starting song's first sound, at the pipeline's running time.
  void SoundsAt(std::uint64_t running_time) {
    if (starting_) sounds_at_ = running_time;
  }
  std::optional<std::uint64_t> SoundsAt() const { return sounds_at_; }

  // The starting song is the one playing now.
  std::optional<Song> Switch() {
    sounds_at_.reset();
    return std::exchange(starting_, std::nullopt);
  }

  // The given song's address failed before its sound began. True the first time.
  bool Fail() {
    const std::lock_guard lock(mutex_);
    if (given_state_ != Given::kHandedOver) return false;
    given_state_ = Given::kFailed;
    return true;
  }

  // The song before played out and the given one never began: it is the stream's to report.
  // `superseded`: another was asked for since.
  std::optional<Song> TakeNeverBegun(bool& superseded) {
    const std::lock_guard lock(mutex_);
    if (given_state_ == Given::kNone) return std::nullopt;
    given_state_ = Given::kNone;
    superseded = given_->token != wanted_token_;
    return std::exchange(given_, std::nullopt);
  }

  // The pipeline came down before the following song was heard: the song before comes back, and
  // the following one is wanted again, unless another is wanted by now.
  void TakeBack() {
    const std::lock_guard lock(mutex_);
    for (std::optional<Song>* song : {&starting_, &given_}) {
      if (*song && !wanted_ && (*song)->token == wanted_token_) wanted_ = std::move(*song);
      song->reset();
    }
    given_state_ = Given::kNone;
    sounds_at_.reset();
  }

  void Clear() {
    const std::lock_guard lock(mutex_);
    wanted_.reset();
    given_.reset();
    given_state_ = Given::kNone;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Song> wanted_;  // guarded by `mutex_`, as the three after it
  std::uint64_t wanted_token_ = 0;
  std::optional<Song> given_;
  Given given_state_ = Given::kNone;
  int starts_before_hand_over_ = 0;  // guarded too
  std::atomic<int> starts_posted_{0};
  // The stream's thread's own.
  int starts_seen_ = 0;
  std::optional<Song> starting_;
  std::optional<std::uint64_t> sounds_at_;
};
