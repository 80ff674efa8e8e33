/*
 * Keeps one list of openings for the whole process; each playback writes the settings it is given
 * into its own record there, while play, pause, seek, gain and mute calls do nothing.
 */
#include "fake_playback.h"

#include <QObject>
#include <utility>

namespace {

class FakePlayback final : public QObject, public MediaPlayback {
 public:
  FakePlayback(QObject* owner, std::size_t index) : QObject(owner), index_(index) {
    setObjectName(QStringLiteral("mediaPlayback"));
  }

  void Play() override {}
  void Pause() override {}
  void Seek(qint64 /*milliseconds*/) override {}
  void SetGain(float /*gain*/) override {}
  void SetMuted(bool /*muted*/) override {}
  void SetPositionShown(bool shown) override { FakeOpenings().at(index_).position_shown = shown; }
  void SetFollowing(const QUrl& address, const QString& /*title*/, const QString& /*singer*/,
                    quint64 token) override {
    FakeOpenings().at(index_).following = address;
    FakeOpenings().at(index_).following_token = token;
  }
  bool SkipToFollowing(quint64 /*token*/) override { return false; }  // nothing is ever queued

 private:
  // Looked up afresh on each call, as a kept reference would dangle once the list grows; records
  // must therefore keep their order.
  std::size_t index_;
};

}  // namespace

MediaPlayback* OpenFakeMedia(QObject* owner, const QUrl& address, const QString& /*title*/,
                             const QString& /*singer*/, float /*volume*/, bool /*muted*/,
                             MediaEvents events) {
  // The size before the push is the new record's index: with two openings listed, this playback
  // gets 2.
  auto* playback = new FakePlayback(owner, FakeOpenings().size());
  FakeOpenings().push_back(FakeOpening{address, std::move(events), playback, {}, 0, 0});
  return playback;
}

std::vector<FakeOpening>& FakeOpenings() {
  static std::vector<FakeOpening> openings;
  return openings;
}

MediaEvents FakeEvents(std::size_t index) {
  // Returned by value because a later push_back may move the records.
  return FakeOpenings().at(index).events;
}
