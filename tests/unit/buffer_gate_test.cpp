#include "host/player/buffer_gate.h"

#include <gtest/gtest.h>

namespace {

using Step = BufferGate::Step;
using State = BufferGate::State;
constexpr std::int64_t kBufferMs = 3000;

// A gate held for a song's start, as a new network song is.
BufferGate HeldAtStart() {
  BufferGate gate(kBufferMs);
  gate.NoteLevel(0);
  EXPECT_EQ(gate.OnLevel(false), Step::kHold);
  return gate;
}

Step Level(BufferGate& gate, int percent, bool sounded = true) {
  gate.NoteLevel(percent);
  return gate.OnLevel(sounded);
}

TEST(BufferGate, LetsGoAtTheStartLevelFirstAndAtTheResumeLevelAfterRunningDry) {
  BufferGate gate = HeldAtStart();
  EXPECT_EQ(Level(gate, BufferGate::kStartPercent - 1, false), Step::kTellLevel);
  EXPECT_EQ(Level(gate, BufferGate::kStartPercent, false), Step::kLetGo);
  EXPECT_EQ(Level(gate, 30), Step::kNone);
  EXPECT_TRUE(gate.Flowing());

  EXPECT_EQ(Level(gate, BufferGate::kEmptyPercent), Step::kHold);  // ran dry while sounding
  EXPECT_FALSE(gate.Flowing());
  EXPECT_EQ(Level(gate, BufferGate::kResumePercent - 1), Step::kTellLevel);
  EXPECT_EQ(Level(gate, BufferGate::kResumePercent), Step::kLetGo);
  EXPECT_FALSE(gate.Flowing()) << "a song that ran dry gives no room until a new position";

  gate.Seeking(true);
  EXPECT_EQ(gate.OnPrerolled(true), std::nullopt);
  EXPECT_TRUE(gate.Flowing());
}

TEST(BufferGate, LetsGoOnlyWhereThePositionStands) {
  BufferGate gate = HeldAtStart();
  gate.WaitToSeek(42'000);  // asked before the stream was known
  EXPECT_EQ(Level(gate, 100, false), Step::kTellLevel);
  EXPECT_EQ(gate.OnPrerolled(true), 42'000);

  gate.Seeking(true);
  EXPECT_EQ(Level(gate, 100, false), Step::kTellLevel) << "still prerolling the seek";
  EXPECT_EQ(gate.OnPrerolled(true), std::nullopt);
  EXPECT_EQ(gate.LetGoIfFilled(), Step::kLetGo);
}

TEST(BufferGate, ABrokenLinkIsTakenUpWhereItBrokeAndWaitsForTheLongerBuffer) {
  for (const bool playing : {true, false}) {
    SCOPED_TRACE(playing ? "playing" : "paused");
    BufferGate gate = HeldAtStart();
    Level(gate, 50, false);
    gate.Reconnect(7'000);
    gate.Reconnect(7'500);  // a second try keeps where the song broke off
    EXPECT_EQ(gate.state(), State::kReconnecting);
    EXPECT_EQ(Level(gate, 100), Step::kTellLevel);
    ASSERT_EQ(gate.OnPrerolled(playing), 7'000);
    gate.Seeking(true);
    EXPECT_EQ(gate.OnPrerolled(playing), std::nullopt);
    if (playing) {
      EXPECT_EQ(gate.state(), State::kHeld);
      EXPECT_EQ(Level(gate, BufferGate::kResumePercent - 1), Step::kTellLevel);
      EXPECT_EQ(Level(gate, BufferGate::kResumePercent), Step::kLetGo);
    } else {
      EXPECT_EQ(gate.state(), State::kOpen) << "paused, the buffer fills all the same";
    }
  }
}

TEST(BufferGate, ComingDownKeepsASeekAlreadyWaiting) {
  BufferGate gate(kBufferMs);
  gate.WaitToSeek(5'000);
  gate.CameDown(9'000);
  EXPECT_EQ(gate.OnPrerolled(true), 5'000);

  gate.Seeking(true);
  gate.CameDown(std::nullopt);  // the seek in flight went down with the pipeline
  EXPECT_EQ(gate.position(), BufferGate::Position::kStanding);
  gate.CameDown(9'000);
  EXPECT_EQ(gate.OnPrerolled(true), 9'000);
}

TEST(BufferGate, AReloadHeldAtTheStartLevelKeepsAReconnect) {
  BufferGate gate(kBufferMs);
  gate.Reload(3'000);
  EXPECT_EQ(gate.state(), State::kHeld);
  EXPECT_EQ(gate.OnPrerolled(true), 3'000);
  gate.Seeking(true);
  EXPECT_EQ(gate.OnPrerolled(true), std::nullopt);
  EXPECT_EQ(gate.LetGoIfFilled(), Step::kLetGo) << "the reload's buffer counts as full";

  gate.Reconnect(1'000);
  gate.Reload(0);
  EXPECT_EQ(gate.state(), State::kReconnecting);
}

TEST(BufferGate, AFollowingSongIsHeldOnlyWhenItsStartIsNotIn) {
  struct Case {
    bool slow_link;
    int percent;
    double ahead_ms;
    Step expected;
  };
  const double resume_ms = BufferGate::kResumePercent / 100.0 * kBufferMs;
  const double start_ms = BufferGate::kStartPercent / 100.0 * kBufferMs;
  for (const Case& c : {
           Case{false, 30, 0, Step::kNone},
           Case{false, 0, 0, Step::kHold},
           Case{false, 0, start_ms, Step::kNone},  // its download holds the start
           Case{true, 30, 0, Step::kHold},         // short of the longer wait
           Case{true, 30, start_ms, Step::kHold},
           Case{true, 30, resume_ms, Step::kNone},
           Case{true, BufferGate::kResumePercent, 0, Step::kNone},
       }) {
    SCOPED_TRACE(testing::Message() << c.slow_link << " " << c.percent << " " << c.ahead_ms);
    BufferGate gate(kBufferMs);
    gate.NoteLevel(c.percent);
    EXPECT_EQ(gate.BeginSong(c.slow_link, c.ahead_ms), c.expected);
  }
}

TEST(BufferGate, RoomAndALinkWellAheadAreReadFromTheLevel) {
  BufferGate gate(kBufferMs);
  gate.NoteLevel(BufferGate::kRoomPercent - 1);
  EXPECT_FALSE(gate.HasRoom());
  gate.NoteLevel(BufferGate::kRoomPercent);
  EXPECT_TRUE(gate.HasRoom());

  // 30 % above the start level is 900 ms grown: ahead of a link twice the song's rate for 900 ms
  // of playing, not for 901.
  EXPECT_TRUE(gate.LinkWellAhead(900));
  EXPECT_FALSE(gate.LinkWellAhead(901));
  EXPECT_FALSE(gate.LinkWellAhead(0)) << "no sound yet: nothing measured";
  gate.NoteLevel(BufferGate::kFullPercent);
  EXPECT_TRUE(gate.LinkWellAhead(100'000));
}

}  // namespace
