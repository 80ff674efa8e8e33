#pragma once
// Whether a network song may sound: held while its buffer fills, let go once enough is there, so
// that a link slower than the song pauses instead of playing on silently and losing what comes
// late. The gate knows levels and positions only; the stream does to the pipeline what it says.
//
// The gate is open, held for its buffer, or held while a broken link is taken up again. Apart
// from that, the position may stand, wait for the stream to be known, or be moving (a flushing
// seek asked for and not yet prerolled): a hold lets go only where the position stands, or the
// song would sound from where the pipeline started.

#include <cstdint>
#include <optional>

class BufferGate {
 public:
  enum class State { kOpen, kHeld, kReconnecting };
  enum class Position { kStanding, kWaiting, kSeeking };
  // What the pipeline is to do after an event.
  enum class Step { kNone, kHold, kLetGo, kTellLevel };

  // A new position plays once this much is there: more than the sound server takes for its own
  // buffer at the start, so the song does not run dry at once, and on a link a little faster than
  // the song the sound comes within a second.
  static constexpr int kStartPercent = 10;
  // After running dry: on a link slower than the song, a few longer pauses rather than many short
  // ones.
  static constexpr int kResumePercent = 60;
  // With this much buffered and the link keeping up, the following address's start may share
  // the link: at four times the start level, the song rides out the share.
  static constexpr int kRoomPercent = 40;
  static constexpr int kFullPercent = 90;
  // The buffer stands at 0 while it passes on each piece as it arrives: the song is about to run
  // dry. Above that it still holds something.
  static constexpr int kEmptyPercent = 0;
  static constexpr double kWellAheadSpeed = 2.0;  // times the song's own rate

  explicit constexpr BufferGate(std::int64_t buffer_ms) : buffer_ms_(buffer_ms) {}

  State state() const { return state_; }
  Position position() const { return position_; }
  bool Holding() const { return state_ != State::kOpen; }
  int Percent() const { return percent_; }
  // Open, and it never ran dry since its position began.
  bool Flowing() const { return state_ == State::kOpen && !ran_dry_; }
  // The buffer's time the let-go waits for: the resume level once the song ran dry.
  double LetGoMs() const { return LetGoPercent() / 100.0 * static_cast<double>(buffer_ms_); }
  // The song plays with room to spare: the link can carry the following address's start.
  bool HasRoom() const { return Flowing() && percent_ >= kRoomPercent; }
  // A buffer this far ahead of the room level, the link has to spare: `playing_ms` since the
  // sound began, the buffer grew at least as much beyond the start level as the link's surplus.
  bool LinkWellAhead(std::int64_t playing_ms) const {
    if (percent_ >= kFullPercent) return true;
    if (playing_ms <= 0) return false;
    const double grown_ms = (percent_ - kStartPercent) / 100.0 * static_cast<double>(buffer_ms_);
    return grown_ms >= (kWellAheadSpeed - 1.0) * static_cast<double>(playing_ms);
  }

  // The buffer's level, as the pipeline tells it: after a hand-over, the following song's.
  void NoteLevel(int percent) { percent_ = percent; }
  // What this song's buffer at the level noted asks for.
  Step OnLevel(bool sounded) {
    if (state_ == State::kOpen) return percent_ <= kEmptyPercent ? Hold(sounded) : Step::kNone;
    if (state_ == State::kHeld && position_ == Position::kStanding && percent_ >= LetGoPercent()) {
      return LetGo();
    }
    return Step::kTellLevel;
  }
  // `sounded`: the song began, so a hold now is one of running dry.
  Step Hold(bool sounded) {
    if (state_ == State::kOpen) state_ = State::kHeld;
    ran_dry_ = ran_dry_ || sounded;
    return Step::kHold;
  }
  Step LetGo() {
    state_ = State::kOpen;
    return Step::kLetGo;
  }

  // A seek before the stream is known waits for it.
  void WaitToSeek(std::int64_t ms) {
    pending_ms_ = ms;
    position_ = Position::kWaiting;
  }
  bool SeekWaits() const { return position_ == Position::kWaiting; }
  void DropWaitingSeek() {
    if (position_ == Position::kWaiting) position_ = Position::kStanding;
  }
  // A flushing seek was asked for (`asked`: the pipeline took it): a new position starts as a
  // song does, but one taken up after a break waits for the longer buffer.
  void Seeking(bool asked) {
    ran_dry_ = state_ == State::kReconnecting;
    position_ = asked ? Position::kSeeking : Position::kStanding;
  }
  // The pipeline came down (to NULL): a seek in flight is gone with it; `at`, where the sound
  // stopped, is where it takes up again, unless a seek waiting says it better.
  void CameDown(std::optional<std::int64_t> at) {
    if (position_ == Position::kSeeking) position_ = Position::kStanding;
    if (position_ != Position::kWaiting && at) WaitToSeek(*at);
  }
  // The song again from `ms`, fetched anew: held until the seek stands, unless the buffer says
  // otherwise by then.
  void Reload(std::int64_t ms) {
    WaitToSeek(ms);
    ran_dry_ = false;
    if (state_ != State::kReconnecting) state_ = State::kHeld;
    percent_ = 100;
  }
  // The link broke at `at`: held, at the resume level, until the pipeline stands there again.
  void Reconnect(std::int64_t at) {
    const bool broke_now = state_ != State::kReconnecting;
    state_ = State::kReconnecting;
    CameDown(broke_now ? std::optional(at) : std::nullopt);
    ran_dry_ = true;
    percent_ = 0;
  }
  // The pipeline prerolled: at a new position, or at the one it waited for. A seek waiting is
  // handed back for the stream to make (its own preroll comes next); none, and the gate may let
  // go.
  std::optional<std::int64_t> OnPrerolled(bool wanted_playing) {
    if (position_ == Position::kWaiting) {
      position_ = Position::kStanding;
      return pending_ms_;
    }
    position_ = Position::kStanding;
    if (state_ == State::kReconnecting) {
      // A mended link waits for the longer buffer; paused, it fills all the same.
      state_ = wanted_playing ? State::kHeld : State::kOpen;
      ran_dry_ = true;
    }
    return std::nullopt;
  }
  // After OnPrerolled() handed back no seek.
  Step LetGoIfFilled() {
    return state_ == State::kHeld && percent_ >= LetGoPercent() ? LetGo() : Step::kNone;
  }
  // The following song plays from here, its start fetched during the song before. Over a link
  // slower than the songs, one longer wait rather than a short one and a long one soon after.
  // `ahead_ms`: how much of its start is known to be in, wherever the buffer stands.
  Step BeginSong(bool slow_link, double ahead_ms) {
    position_ = Position::kStanding;
    ran_dry_ = slow_link;
    const bool start_in = ahead_ms >= LetGoMs();
    const bool short_of_start =
        percent_ <= kEmptyPercent || (ran_dry_ && percent_ < kResumePercent);
    return !start_in && short_of_start ? Hold(false) : Step::kNone;
  }

 private:
  int LetGoPercent() const { return ran_dry_ ? kResumePercent : kStartPercent; }

  std::int64_t buffer_ms_;
  State state_ = State::kOpen;
  Position position_ = Position::kStanding;
  std::int64_t pending_ms_ = 0;
  bool ran_dry_ = false;
  int percent_ = 100;
};
