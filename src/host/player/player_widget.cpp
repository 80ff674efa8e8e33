#include "host/player/player_widget.h"

#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "host/modules/modules.h"
#include "host/player/bar_pace.h"
#include "host/player/media_engine.h"
#include "host/player/player_controls.h"
#include "host/player/player_notice.h"
#include "host/player/plugin_packages.h"
#include "host/player/seek_bar.h"
#include "host/text/song_address_uri.h"

namespace {

MediaPlayback* OpenWithModule(QObject* owner, const QUrl& address, const QString& title,
                              const QString& singer, float gain, bool muted, MediaEvents events) {
  // Loaded on the first address: GStreamer stays out of start-up.
  static const auto open =
      reinterpret_cast<OpenMediaEntry>(ModuleSymbol(kMediaModuleFile, kOpenMediaSymbol));
  return open != nullptr ? open(owner, address, title, singer, gain, muted, std::move(events))
                         : nullptr;
}

template <typename Entry>
Entry MediaEntry(const char* symbol) {
  return reinterpret_cast<Entry>(ModuleSymbol(kMediaModuleFile, symbol));
}

}  // namespace

PlayerWidget::PlayerWidget(QWidget* parent, OpenMediaEntry open_media)
    : QWidget(parent),
      controls_(new PlayerControls(this)),
      notice_(new PlayerNotice(this)),
      volume_bar_(controls_->findChild<QSlider*>(QStringLiteral("volume"))),
      seek_bar_(controls_->findChild<SeekBar*>(QStringLiteral("seek"))),
      unplayable_(new QTimer(this)),
      bar_step_(new QTimer(this)),
      open_media_(open_media != nullptr ? open_media : OpenWithModule) {
  Q_ASSERT(volume_bar_ != nullptr && seek_bar_ != nullptr);
  // Every control inside is named; a screen reader names the panes it walks through too.
  setAccessibleName(QStringLiteral("播放器"));
  controls_->setObjectName(QStringLiteral("controls"));
  controls_->setAccessibleName(QStringLiteral("播放控制"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(controls_);
  layout->addWidget(notice_);
  connect(notice_, &PlayerNotice::InstallRequested, this, &PlayerWidget::InstallMissing);

  unplayable_->setSingleShot(true);
  connect(unplayable_, &QTimer::timeout, this, [this] { Fail(generation_, {}); });
  bar_step_->setObjectName(QStringLiteral("barStep"));
  bar_step_->setSingleShot(true);
  bar_step_->setTimerType(Qt::PreciseTimer);  // a pixel's time can be a frame's
  connect(bar_step_, &QTimer::timeout, this, &PlayerWidget::AdvanceBar);

  connect(controls_, &PlayerControls::Play, this, &PlayerWidget::Play);
  connect(controls_, &PlayerControls::Pause, this, &PlayerWidget::Pause);
  connect(controls_, &PlayerControls::Stop, this, &PlayerWidget::Stop);
  connect(controls_, &PlayerControls::Seek, this, &PlayerWidget::Seek);
  connect(controls_, &PlayerControls::Previous, this, &PlayerWidget::PreviousRequested);
  connect(controls_, &PlayerControls::Next, this, &PlayerWidget::NextRequested);
  connect(controls_, &PlayerControls::ModeChanged, this, &PlayerWidget::ModeChanged);
  connect(controls_, &PlayerControls::GainChanged, this, [this](float gain) {
    if (playback_) {
      playback_->SetGain(gain);
    }
    emit VolumeChanged(Volume());
  });
  connect(controls_, &PlayerControls::MutedChanged, this, [this](bool muted) {
    if (playback_) {
      playback_->SetMuted(muted);
    }
  });
}

// The playback, a member, goes before the children: nothing it reports reaches the controls.
PlayerWidget::~PlayerWidget() = default;

void PlayerWidget::SetUrl(const QUrl& address, const QString& title, const QString& singer) {
  if (SkipToFollowing(address, title, singer)) return;
  failed_ = false;
  gbk_form_tried_ = false;
  Retire();
  address_ = address;
  title_ = title;
  singer_ = singer;
  controls_->SetLoaded(!address_.isEmpty());
  // The old address's time and state are gone with its player.
  ShowSeekable(false);
  ShowDuration(0);
  ShowPosition(0);
  ShowBuffering(-1);
  ShowOutputLost(false);
  ShowState(PlaybackState::Stopped);
  emit SongChanged();
  if (address_.isEmpty()) {
    return;
  }
  Play();
}

bool PlayerWidget::Open() {
  const quint64 generation = generation_;
  // Reports of a playback the widget has dropped are stale; so is a late failure. So are the
  // song's before a skip to the following one.
  auto current = [this, generation] { return generation == generation_ && skipped_to_token_ == 0; };
  MediaEvents events{
      .ended =
          [this, current] {
            if (!current()) return;
            ShowBuffering(-1);
            ShowOutputLost(false);
            ShowState(PlaybackState::Stopped);
            emit Ended();
          },
      .buffering =  // after a skip, the buffer is the following song's already
      [this, generation](int percent) {
        if (generation == generation_) ShowBuffering(percent >= 100 ? -1 : percent);
      },
      .duration_changed =
          [this, current](qint64 duration) {
            if (current()) ShowDuration(duration);
          },
      .position_changed =
          [this, current](qint64 position, bool advancing) {
            if (current()) ShowPosition(position, advancing);
          },
      .seekable_changed =
          [this, current](bool seekable) {
            if (current()) ShowSeekable(seekable);
          },
      .output_lost =
          [this, current](bool lost) {
            if (current()) ShowOutputLost(lost);
          },
      .failed = [this, generation](const MediaFailure& failure) { Fail(generation, failure); },
      .seek_refused =
          [this, current] {
            if (current()) notice_->ShowSeekRefused();
          },
      .following_started =
          [this, generation](quint64 token) {
            if (generation != generation_) return;
            if (token == std::exchange(skipped_to_token_, 0)) return;  // shown since the skip
            BeginFollowing(token);
          },
  };
  playback_.reset(open_media_(this, address_, title_, singer_, controls_->Gain(),
                              controls_->IsMuted(), std::move(events)));
  if (!playback_) {
    // Without the media module: reported like any address that cannot be played, and as late.
    unplayable_->start();
    return false;
  }
  if (!following_.isEmpty()) {
    playback_->SetFollowing(following_, following_title_, following_singer_, following_token_);
  }
  position_shown_ = on_screen_;
  if (position_shown_) playback_->SetPositionShown(true);
  return true;
}

// The following address's start is queued in the playback already, behind the rest of this song:
// the playback jumps to it, instead of a new one fetching it again.
bool PlayerWidget::SkipToFollowing(const QUrl& address, const QString& title,
                                   const QString& singer) {
  if (!playback_ || failed_ || address.isEmpty() || address != following_ ||
      title != following_title_ || singer != following_singer_ ||
      !playback_->SkipToFollowing(following_token_)) {
    return false;
  }
  skipped_to_token_ = following_token_;
  TakeUpFollowing();
  ShowBuffering(-1);
  emit SongChanged();
  Play();
  return true;
}

void PlayerWidget::Retire() {
  skipped_to_token_ = 0;
  ++generation_;  // whatever the old player still has queued is now stale
  unplayable_->stop();
  StopBar();
  playback_.reset();
}

void PlayerWidget::Fail(quint64 generation, const MediaFailure& failure) {
  if (generation != generation_ || failed_) {
    return;
  }
  if (failure.kind == MediaFailure::Kind::kNotFound && TryGbkForm()) return;
  failed_ = true;
  Retire();
  controls_->SetLoaded(false);
  ShowSeekable(false);
  ShowDuration(0);
  ShowPosition(0);
  ShowBuffering(-1);
  ShowOutputLost(false);
  ShowState(PlaybackState::Stopped);
  if (failure.kind == MediaFailure::Kind::kMissingPlugin) {
    ShowMissingPlugin(failure);
    emit CannotPlayHere();
    return;
  }
  emit Error();
}

// The same name as the host may have stored it, in GBK; the address shown from now on is the
// one fetched.
bool PlayerWidget::TryGbkForm() {
  if (std::exchange(gbk_form_tried_, true)) return false;
  const std::optional<std::string> gbk = GbkFormOfUri(address_.toEncoded().toStdString());
  if (!gbk) return false;
  Retire();
  address_ = QUrl::fromEncoded(QByteArray::fromStdString(*gbk));
  emit SongChanged();
  Play();
  return true;
}

void PlayerWidget::ShowMissingPlugin(const MediaFailure& failure) {
  static const auto can_install = MediaEntry<CanInstallPluginsEntry>(kCanInstallPluginsSymbol);
  missing_details_ = failure.installer_details;
  missing_address_ = address_;
  notice_->ShowMissing(failure.missing, DebianPackageFor(missing_details_),
                       can_install != nullptr && !missing_details_.isEmpty() && can_install());
}

void PlayerWidget::InstallMissing() {
  static const auto install = MediaEntry<InstallPluginsEntry>(kInstallPluginsSymbol);
  const QString package = DebianPackageFor(missing_details_);
  const bool started =
      install != nullptr && install(this, missing_details_, [this, package](bool installed) {
        if (!installed) {
          notice_->ShowInstallFailed(package);
          return;
        }
        // Still standing on the song that lacked it: it plays now. A list that went on meanwhile
        // is left playing.
        if (failed_ && address_ == missing_address_) {
          notice_->hide();
          failed_ = false;
          controls_->SetLoaded(true);
          Play();
        } else {
          notice_->ShowInstalled();
        }
      });
  if (started) {
    notice_->ShowInstalling();
  } else {
    notice_->ShowInstallFailed(package);
  }
}

void PlayerWidget::SetFollowing(const QUrl& address, const QString& title, const QString& singer) {
  if (address == following_ && title == following_title_ && singer == following_singer_) return;
  following_ = address;
  following_title_ = title;
  following_singer_ = singer;
  ++following_token_;
  if (playback_) playback_->SetFollowing(following_, title, singer, following_token_);
}

// The following address becomes the player's own, its time not yet known.
void PlayerWidget::TakeUpFollowing() {
  gbk_form_tried_ = false;
  address_ = std::exchange(following_, QUrl());
  title_ = std::exchange(following_title_, QString());
  singer_ = std::exchange(following_singer_, QString());
  ++following_token_;
  ShowSeekable(false);
  ShowDuration(0);
  ShowPosition(0);
}

void PlayerWidget::BeginFollowing(quint64 token) {
  if (token != following_token_ || following_.isEmpty()) {
    // Handed over before the list or the user chose otherwise: it ends here, as the song before
    // it would have, and what follows is chosen afresh.
    Stop();
    emit Ended();
    return;
  }
  TakeUpFollowing();
  emit FollowingStarted();
  emit SongChanged();
}

void PlayerWidget::Play() {
  if (failed_ || address_.isEmpty()) {
    return;
  }
  if (!playback_ && !Open()) {  // after a stop
    return;
  }
  playback_->Play();
  ShowState(PlaybackState::Playing);  // the button follows the user at once, the sound after
}

void PlayerWidget::Pause() {
  if (playback_) {
    playback_->Pause();
    ShowState(PlaybackState::Paused);
  }
}

void PlayerWidget::Stop() {
  // The next play opens the address afresh: a stopped pipeline holds no connection meanwhile.
  Retire();
  ShowPosition(0);
  ShowSeekable(false);
  ShowBuffering(-1);
  ShowOutputLost(false);  // the waiting for sound ends with the song
  ShowState(PlaybackState::Stopped);
}

void PlayerWidget::Seek(qint64 milliseconds) {
  if (!playback_ || !seekable_) {
    return;
  }
  StopBar();  // until the playback reads the new position moving
  playback_->Seek(qMax<qint64>(milliseconds, 0));
  emit Seeked(qMax<qint64>(milliseconds, 0));
}

void PlayerWidget::SetVolume(float loudness) {
  // Through the bar, which reports the change like a user's drag.
  volume_bar_->setValue(qRound(qBound(0.0F, loudness, 1.0F) * 100.0F));
}

float PlayerWidget::Volume() const {
  return static_cast<float>(volume_bar_->value()) / 100.0F;
}

void PlayerWidget::SetNeighbours(bool previous, bool next) {
  if (previous == controls_->HasPrevious() && next == controls_->HasNext()) return;
  controls_->SetNeighbours(previous, next);
  emit NeighboursChanged();
}

bool PlayerWidget::HasPrevious() const {
  return controls_->HasPrevious();
}

bool PlayerWidget::HasNext() const {
  return controls_->HasNext();
}

void PlayerWidget::RequestPrevious() {
  if (HasPrevious()) emit PreviousRequested();
}

void PlayerWidget::RequestNext() {
  if (HasNext()) emit NextRequested();
}

void PlayerWidget::SetMode(PlayMode mode) {
  controls_->SetMode(mode);
}

PlayMode PlayerWidget::Mode() const {
  return controls_->Mode();
}

void PlayerWidget::ShowState(PlaybackState state) {
  controls_->SetState(state);
  if (state != PlaybackState::Playing) StopBar();
  if (std::exchange(state_, state) != state) {
    emit StateChanged(state);
  }
}

void PlayerWidget::ShowBuffering(int percent) {
  controls_->SetBuffering(percent);
  if (percent >= 0) StopBar();
  if (std::exchange(buffering_percent_, percent) != percent) {
    emit BufferingChanged(percent);
  }
}

void PlayerWidget::ShowOutputLost(bool lost) {
  controls_->SetOutputLost(lost);
  if (lost) StopBar();
  if (std::exchange(output_lost_, lost) != lost) {
    emit OutputLostChanged(lost);
  }
}

void PlayerWidget::ShowPosition(qint64 milliseconds, bool advancing) {
  controls_->SetPosition(milliseconds);
  milliseconds = qMax<qint64>(milliseconds, 0);
  if (advancing && state_ == PlaybackState::Playing && buffering_percent_ < 0 && !output_lost_) {
    advancing_from_ = milliseconds;
    advancing_since_.start();
    AdvanceBar();
  } else {
    StopBar();
  }
  if (std::exchange(position_, milliseconds) != milliseconds) {
    emit PositionChanged(milliseconds);
  }
}

void PlayerWidget::ShowDuration(qint64 milliseconds) {
  controls_->SetDuration(milliseconds);
  milliseconds = qMax<qint64>(milliseconds, 0);
  if (std::exchange(duration_, milliseconds) != milliseconds) {
    if (advancing_from_) AdvanceBar();  // the pixel's time changes with the length
    ShowSeekable(stream_seekable_);
    emit DurationChanged(milliseconds);
  }
}

void PlayerWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  on_screen_ = true;
  UpdatePositionShown();
}

void PlayerWidget::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  on_screen_ = false;
  StopBar();  // the playback reports afresh once shown again
  UpdatePositionShown();
}

void PlayerWidget::UpdatePositionShown() {
  if (std::exchange(position_shown_, on_screen_) != on_screen_ && playback_) {
    playback_->SetPositionShown(on_screen_);
  }
}

void PlayerWidget::AdvanceBar() {
  if (!advancing_from_ || !on_screen_) return;
  const bar_pace::Step step = bar_pace::Next(*advancing_from_, advancing_since_.elapsed(),
                                             duration_, seek_bar_->HandleTravel());
  controls_->ShowOnBar(step.shown_ms);
  if (step.next_in_ms) {
    bar_step_->start(static_cast<int>(*step.next_in_ms));
  } else {
    bar_step_->stop();
  }
}

void PlayerWidget::StopBar() {
  advancing_from_.reset();
  bar_step_->stop();
}

// Where the length is not known, no place on the bar stands for a time.
void PlayerWidget::ShowSeekable(bool stream_seekable) {
  stream_seekable_ = stream_seekable;
  const bool seekable = stream_seekable && duration_ > 0;
  controls_->SetSeekable(seekable);
  if (std::exchange(seekable_, seekable) != seekable) {
    emit SeekableChanged(seekable);
  }
}
