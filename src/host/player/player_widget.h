#pragma once
// 播放器1: plays one address at a time with the transport controls a user expects.
//
// Every address gets a fresh QMediaPlayer. With Qt 6.4's GStreamer backend, stop() or setSource()
// on a player whose address just failed blocks the calling thread for about a second, while
// destroying it does not; so a player is never reused or stopped, only replaced and deleted.
// The player is created on the first address, not with the window (it costs tens of ms), by
// the media module loaded then (see media_engine.h); without the module every address fails.
//
// UI thread only.

#include <QUrl>
#include <QWidget>
#include <memory>

class MediaPlayback;
class PlayerControls;
class QTimer;

class PlayerWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerWidget(QWidget* parent = nullptr);
  ~PlayerWidget() override;

  // Leaves whatever was playing, opens `address` and starts playing it. An empty QUrl stops.
  void SetUrl(const QUrl& address);

 signals:
  // Raised once per address that cannot be opened or played, on the UI thread.
  void Error();

 private:
  bool Open();
  void Retire();
  void Fail(quint64 generation);
  void OnPlay();
  void OnStop();

  PlayerControls* controls_;
  QTimer* unplayable_;  // reports an address as failed when the media module is missing
  std::unique_ptr<MediaPlayback> playback_;
  QUrl address_;
  quint64 generation_ = 0;  // counts dropped players; tells a stale report from a current one
  bool failed_ = false;
};
