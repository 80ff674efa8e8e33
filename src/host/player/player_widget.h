#pragma once
// 播放器1: plays one address at a time with the transport controls a user expects.
//
// Every address gets a fresh playback from the media module (see media_engine.h), which runs
// its pipeline on a thread of its own, so that nothing waiting on the network or a device holds
// the window. The module is loaded on the first address, not with the window; without it every
// address fails.
//
// UI thread only.

#include <QElapsedTimer>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>

#include "host/play_mode.h"
#include "host/playback_state.h"
#include "host/player/media_engine.h"

class MediaPlayback;
class PlayerControls;
class PlayerNotice;
class QSlider;
class SeekBar;
class QTimer;

class PlayerWidget : public QWidget {
  Q_OBJECT

 public:
  // `open_media` makes each address's playback; by default the media module's.
  explicit PlayerWidget(QWidget* parent = nullptr, OpenMediaEntry open_media = nullptr);
  ~PlayerWidget() override;

  // Leaves whatever was playing, opens `address` and starts playing it. An empty QUrl stops.
  // The title and singer are those of the row the address comes from, for the desktop to show.
  void SetUrl(const QUrl& address, const QString& title = {}, const QString& singer = {});
  QUrl Url() const { return address_; }
  QString Title() const { return title_; }
  QString Singer() const { return singer_; }

  // What the transport bar does, for callers other than the user; each leaves the bar in step.
  void Play();
  void Pause();
  void Stop();
  void Seek(qint64 milliseconds);  // ignored unless the address allows seeking
  // The loudness the volume bar shows, 0 to 1, as a desktop's sound menu shows it too.
  void SetVolume(float loudness);
  float Volume() const;

  // What the user asked for: Playing also while the player waits for data.
  PlaybackState State() const { return state_; }
  // -1 unless waiting for data; then how full the buffer is, 0 to 99.
  int BufferingPercent() const { return buffering_percent_; }
  // No sound output can be had while the user wants to play: the song stands where its sound
  // stopped, and goes on by itself once the sound server answers again.
  bool IsOutputLost() const { return output_lost_; }
  qint64 Position() const { return position_; }
  qint64 Duration() const { return duration_; }  // 0 while unknown
  bool IsSeekable() const { return seekable_; }

  // The previous and next buttons, enabled as the caller knows the list; what they ask for is
  // the caller's to carry out.
  void SetNeighbours(bool previous, bool next);
  bool HasPrevious() const;
  bool HasNext() const;
  // What a click on either button does, for callers other than the user; nothing while disabled.
  void RequestPrevious();
  void RequestNext();
  // The address to play on to when the song ends, with no gap between the two; empty: none. It
  // becomes the player's own address only when its sound begins (FollowingStarted), and drops
  // out if the player is given another address first. Given as the address (SetUrl) while its
  // start is already fetched, it plays at once from what was fetched.
  void SetFollowing(const QUrl& address, const QString& title = {}, const QString& singer = {});
  QUrl Following() const { return following_; }
  // The play mode, chosen on the bar: the song alone at start; playing on is the caller's.
  void SetMode(PlayMode mode);
  PlayMode Mode() const;

 signals:
  // Raised once per address that cannot be opened or played, on the UI thread.
  void Error();
  // The address's format needs what this machine lacks: no fault of the address, so no Error.
  // The player says what is missing, and offers the desktop's codec installer where there is one.
  void CannotPlayHere();
  void SongChanged();  // the address, title and singer
  void StateChanged(PlaybackState state);
  void BufferingChanged(int percent);  // as BufferingPercent()
  void OutputLostChanged(bool lost);   // as IsOutputLost()
  void PositionChanged(qint64 milliseconds);
  void DurationChanged(qint64 milliseconds);
  void SeekableChanged(bool seekable);
  void VolumeChanged(float loudness);
  void Seeked(qint64 milliseconds);  // a jump, not the steady advance of playing
  void Ended();                      // the song played to its end
  // The following address began right after the song before it: it is the player's address now,
  // its title and singer too. SongChanged comes next.
  void FollowingStarted();
  void PreviousRequested();
  void NextRequested();
  void NeighboursChanged();
  void ModeChanged(PlayMode mode);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool Open();
  bool TryGbkForm();
  void ShowMissingPlugin(const MediaFailure& failure);
  void InstallMissing();
  bool SkipToFollowing(const QUrl& address, const QString& title, const QString& singer);
  void Retire();
  void Fail(quint64 generation, const MediaFailure& failure);
  void TakeUpFollowing();
  void BeginFollowing(quint64 token);
  // The playback reports the position each second while it is on screen (the bar's pixels in
  // between are the widget's own), and not at all while nothing shows it.
  void UpdatePositionShown();
  // The bar goes on by itself while the position is known to advance.
  void AdvanceBar();
  void StopBar();
  // Show on the bar and report what the playback says, or what a stop or a new address means.
  void ShowState(PlaybackState state);
  void ShowBuffering(int percent);
  void ShowOutputLost(bool lost);
  void ShowPosition(qint64 milliseconds, bool advancing = false);
  void ShowDuration(qint64 milliseconds);
  void ShowSeekable(bool seekable);

  PlayerControls* controls_;
  PlayerNotice* notice_;
  QSlider* volume_bar_;  // the bar's own: SetVolume moves it, so bar and sound always agree
  SeekBar* seek_bar_;
  QTimer* unplayable_;  // reports an address as failed when the media module is missing
  QTimer* bar_step_;    // the seek bar's next pixel
  OpenMediaEntry open_media_;
  std::unique_ptr<MediaPlayback> playback_;
  QUrl address_;
  QString title_;
  QString singer_;
  PlaybackState state_ = PlaybackState::Stopped;
  int buffering_percent_ = -1;
  bool output_lost_ = false;
  qint64 position_ = 0;
  qint64 duration_ = 0;
  bool seekable_ = false;         // and its length known
  bool stream_seekable_ = false;  // as the playback says
  // Shown on screen: a minimised window's widgets are hidden by the window system, though
  // isVisible() stays true.
  bool on_screen_ = false;
  bool position_shown_ = false;           // as the playback was last told
  std::optional<qint64> advancing_from_;  // the last position reported advancing, while it holds
  QElapsedTimer advancing_since_;
  QUrl following_;
  QString following_title_;
  QString following_singer_;
  quint64 following_token_ = 0;  // counts changes of the following address
  // The following address skipped to, until its sound begins: what the playback still reports
  // meanwhile is the song before's. 0: none.
  quint64 skipped_to_token_ = 0;
  quint64 generation_ = 0;  // counts dropped players; tells a stale report from a current one
  bool failed_ = false;
  // The host answered 404 and the address was tried again with its name in GBK, as old hosts
  // stored it; once per address.
  bool gbk_form_tried_ = false;
  // What the notice offers to install, for the address that lacked it.
  QStringList missing_details_;
  QUrl missing_address_;
};
