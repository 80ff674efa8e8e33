#include "fake_playback.h"

#include <QObject>
#include <utility>

namespace {

class FakePlayback final : public QObject, public MediaPlayback {
 public:
  explicit FakePlayback(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("mediaPlayback"));
  }

  void Play() override {}
  void Pause() override {}
  void Seek(qint64 /*milliseconds*/) override {}
  void SetGain(float /*gain*/) override {}
  void SetMuted(bool /*muted*/) override {}
};

}  // namespace

MediaPlayback* OpenFakeMedia(QObject* owner, const QUrl& address, const QString& /*title*/,
                             const QString& /*singer*/, float /*volume*/, bool /*muted*/,
                             MediaEvents events) {
  auto* playback = new FakePlayback(owner);
  FakeOpenings().push_back(FakeOpening{address, std::move(events), playback});
  return playback;
}

std::vector<FakeOpening>& FakeOpenings() {
  static std::vector<FakeOpening> openings;
  return openings;
}

MediaEvents FakeEvents(std::size_t index) {
  return FakeOpenings().at(index).events;
}
