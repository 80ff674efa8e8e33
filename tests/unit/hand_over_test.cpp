#include "host/player/hand_over.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Song {
  std::string name;
  std::uint64_t token = 0;
};
using Start = HandOver<Song>::Start;

// What the pipeline was given, in order.
struct Pipeline {
  std::vector<std::string> given;
  bool Give(HandOver<Song>& hand_over) {
    return hand_over.GiveWanted([this](Song& song) { given.push_back(song.name); });
  }
};

Start StreamStart(HandOver<Song>& hand_over, std::optional<Song>& superseded) {
  hand_over.CountPostedStart();
  return hand_over.OnStreamStart(superseded);
}

TEST(HandOver, TheStartPostedAfterTheHandOverIsTheFollowingSongs) {
  HandOver<Song> hand_over;
  Pipeline pipeline;
  std::optional<Song> superseded;
  EXPECT_FALSE(pipeline.Give(hand_over)) << "nothing wanted";

  hand_over.Want(Song{"b", 1}, 1);
  hand_over.CountPostedStart();  // the song before's own, read off the bus only later
  ASSERT_TRUE(pipeline.Give(hand_over));
  EXPECT_FALSE(pipeline.Give(hand_over)) << "given once";
  EXPECT_TRUE(hand_over.HandedOver());
  EXPECT_EQ(hand_over.OnStreamStart(superseded), Start::kNotIt);
  EXPECT_TRUE(hand_over.HandedOver());

  EXPECT_EQ(StreamStart(hand_over, superseded), Start::kBegins);
  EXPECT_TRUE(hand_over.Starting());
  EXPECT_FALSE(hand_over.HandedOver());
  EXPECT_EQ(hand_over.SoundsAt(), std::nullopt);
  hand_over.SoundsAt(250);
  EXPECT_EQ(hand_over.SoundsAt(), 250U);

  // The song after it may be handed over before its first sound (a song shorter than the sink's
  // buffer).
  hand_over.Want(Song{"c", 2}, 2);
  EXPECT_TRUE(pipeline.Give(hand_over));
  const std::optional<Song> now = hand_over.Switch();
  ASSERT_TRUE(now);
  EXPECT_EQ(now->name, "b");
  EXPECT_FALSE(hand_over.Starting());
  EXPECT_TRUE(hand_over.AnyFollowing()) << "c is handed over";
  EXPECT_EQ(pipeline.given, (std::vector<std::string>{"b", "c"}));
}

TEST(HandOver, ASongAskedForSinceSupersedesTheOneGiven) {
  HandOver<Song> hand_over;
  Pipeline pipeline;
  std::optional<Song> superseded;
  hand_over.Want(Song{"b", 1}, 1);
  ASSERT_TRUE(pipeline.Give(hand_over));
  hand_over.Want(Song{"x", 2}, 2);

  EXPECT_EQ(StreamStart(hand_over, superseded), Start::kSuperseded);
  ASSERT_TRUE(superseded);
  EXPECT_EQ(superseded->token, 1U);
  EXPECT_FALSE(hand_over.AnyFollowing());
  EXPECT_TRUE(pipeline.Give(hand_over)) << "the song wanted now is given next";
  EXPECT_EQ(pipeline.given.back(), "x");
}

TEST(HandOver, AGivenSongThatFailedIsTheStreamsToReportOnce) {
  for (const bool asked_again : {false, true}) {
    SCOPED_TRACE(asked_again ? "another asked for since" : "still wanted");
    HandOver<Song> hand_over;
    Pipeline pipeline;
    EXPECT_FALSE(hand_over.Fail()) << "nothing given";
    hand_over.Want(Song{"b", 1}, 1);
    ASSERT_TRUE(pipeline.Give(hand_over));
    EXPECT_TRUE(hand_over.Fail());
    EXPECT_FALSE(hand_over.Fail()) << "one failure for one address";
    EXPECT_TRUE(hand_over.Failed());
    if (asked_again) hand_over.Want(Song{"c", 2}, 2);

    bool superseded = false;
    const std::optional<Song> failed = hand_over.TakeNeverBegun(superseded);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->name, "b");
    EXPECT_EQ(superseded, asked_again);
    EXPECT_FALSE(hand_over.Failed());
    EXPECT_FALSE(hand_over.TakeNeverBegun(superseded));
  }
}

TEST(HandOver, TakenBackTheFollowingSongIsWantedAgainUnlessAnotherIs) {
  struct Case {
    const char* name;
    bool started;       // its stream started before the pipeline came down
    bool other_wanted;  // another song was asked for meanwhile
    const char* given_next;
  };
  for (const Case& c : {Case{"handed over", false, false, "b"}, Case{"starting", true, false, "b"},
                        Case{"handed over, another wanted", false, true, "c"},
                        Case{"starting, another wanted", true, true, "c"}}) {
    SCOPED_TRACE(c.name);
    HandOver<Song> hand_over;
    Pipeline pipeline;
    std::optional<Song> superseded;
    hand_over.Want(Song{"b", 1}, 1);
    ASSERT_TRUE(pipeline.Give(hand_over));
    if (c.started) {
      ASSERT_EQ(StreamStart(hand_over, superseded), Start::kBegins);
      hand_over.SoundsAt(10);
    }
    if (c.other_wanted) hand_over.Want(Song{"c", 2}, 2);

    hand_over.TakeBack();
    EXPECT_FALSE(hand_over.AnyFollowing());
    EXPECT_EQ(hand_over.SoundsAt(), std::nullopt);
    ASSERT_TRUE(pipeline.Give(hand_over));
    EXPECT_EQ(pipeline.given.back(), c.given_next);
  }
}

}  // namespace
