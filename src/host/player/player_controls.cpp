#include "host/player/player_controls.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>

#include "host/player/media_glyphs.h"
#include "host/player/seek_bar.h"
#include "host/player/transport_keys.h"

namespace {

constexpr int kDefaultVolumePercent = 80;

// In the order a click on the mode button steps through them.
constexpr std::array kModes{PlayMode::Single, PlayMode::Continuous, PlayMode::RepeatList,
                            PlayMode::RepeatSong, PlayMode::Shuffle};

MediaGlyph GlyphOf(PlayMode mode) {
  switch (mode) {
    case PlayMode::Continuous:
      return MediaGlyph::PlayOn;
    case PlayMode::RepeatList:
      return MediaGlyph::RepeatList;
    case PlayMode::RepeatSong:
      return MediaGlyph::RepeatSong;
    case PlayMode::Shuffle:
      return MediaGlyph::Shuffle;
    case PlayMode::Single:
      break;
  }
  return MediaGlyph::PlayOnce;
}

// Without an icon: play/pause and mute take theirs from the state they show, so that each icon
// is made once at start-up.
QToolButton* MakeButton(QWidget* parent, const char* name, const QString& tip) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  // Tab reaches the button, but a mouse click leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

PlayerControls::PlayerControls(QWidget* parent)
    : QWidget(parent),
      play_pause_(MakeButton(this, "playPause", QStringLiteral("播放"))),
      stop_(MakeButton(this, "stop", QStringLiteral("停止"))),
      seek_(new SeekBar(this)),
      time_(new QLabel(this)),
      mute_(MakeButton(this, "mute", QStringLiteral("静音"))),
      volume_(new QSlider(Qt::Horizontal, this)),
      previous_(MakeButton(this, "previous", QStringLiteral("上一首"))),
      next_(MakeButton(this, "next", QStringLiteral("下一首"))),
      // Named as it was when it only switched continuous play on and off.
      mode_button_(MakeButton(this, "continuous", ModeName(PlayMode::Single))),
      modes_(new QActionGroup(this)) {
  stop_->setIcon(MediaGlyphIcon(MediaGlyph::Stop));
  previous_->setIcon(MediaGlyphIcon(MediaGlyph::Previous));
  next_->setIcon(MediaGlyphIcon(MediaGlyph::Next));
  // Pressed in whenever the list plays on past the song, as the continuous-play toggle was.
  mode_button_->setCheckable(true);
  auto* mode_menu = new QMenu(mode_button_);
  mode_menu->setObjectName(QStringLiteral("playModes"));
  for (const PlayMode mode : kModes) {
    QAction* action = mode_menu->addAction(MediaGlyphIcon(GlyphOf(mode)), ModeName(mode));
    action->setCheckable(true);
    action->setData(static_cast<int>(mode));
    modes_->addAction(action);
  }
  mode_button_->setMenu(mode_menu);
  mode_button_->setPopupMode(QToolButton::MenuButtonPopup);
  seek_->setObjectName(QStringLiteral("seek"));
  seek_->setRange(0, 0);
  seek_->setSingleStep(1000);  // milliseconds
  seek_->setPageStep(10000);
  seek_->setFocusPolicy(Qt::TabFocus);
  seek_->setAccessibleName(QStringLiteral("播放进度"));
  seek_->setToolTip(QStringLiteral("%1 / %2: 后退 / 前进 %3 秒")
                        .arg(KeysOf(TransportKey::SeekBack).toString(QKeySequence::NativeText),
                             KeysOf(TransportKey::SeekForward).toString(QKeySequence::NativeText))
                        .arg(kKeySeekMs / 1000));
  previous_->setToolTip(TipWithKey(previous_->accessibleName(), TransportKey::Previous));
  next_->setToolTip(TipWithKey(next_->accessibleName(), TransportKey::Next));

  time_->setObjectName(QStringLiteral("time"));
  time_->setAlignment(Qt::AlignCenter);
  FitTime({});

  mute_->setCheckable(true);
  volume_->setObjectName(QStringLiteral("volume"));
  volume_->setRange(0, 100);
  volume_->setValue(kDefaultVolumePercent);
  volume_->setToolTip(QStringLiteral("音量"));
  volume_->setAccessibleName(QStringLiteral("音量"));
  volume_->setFixedWidth(100);
  volume_->setFocusPolicy(Qt::TabFocus);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(4);
  layout->addWidget(play_pause_);
  layout->addWidget(stop_);
  layout->addWidget(previous_);
  layout->addWidget(next_);
  layout->addWidget(seek_, 1);
  layout->addWidget(time_);
  layout->addWidget(mute_);
  layout->addWidget(volume_);
  layout->addWidget(mode_button_);

  connect(play_pause_, &QToolButton::clicked, this, [this] {
    if (state_ == PlaybackState::Playing) {
      emit Pause();
    } else {
      emit Play();
    }
  });
  connect(stop_, &QToolButton::clicked, this, &PlayerControls::Stop);
  // While dragging only the time follows; the player seeks once, on release.
  connect(seek_, &QSlider::sliderMoved, this, [this](int value) {
    position_ = value;
    ShowTime();
  });
  connect(seek_, &QSlider::sliderReleased, this, [this] { emit Seek(seek_->value()); });
  connect(seek_, &QSlider::actionTriggered, this, [this](int action) {
    // Clicks on the groove and keys move the bar in steps; those seek at once.
    if (action != QAbstractSlider::SliderMove && !seek_->isSliderDown()) {
      emit Seek(seek_->sliderPosition());
    }
  });
  connect(mute_, &QToolButton::toggled, this, [this](bool muted) {
    muted_ = muted;
    ShowMuted();
    emit MutedChanged(muted);
  });
  connect(volume_, &QSlider::valueChanged, this, [this] { emit GainChanged(Gain()); });
  connect(previous_, &QToolButton::clicked, this, &PlayerControls::Previous);
  connect(next_, &QToolButton::clicked, this, &PlayerControls::Next);
  connect(mode_button_, &QToolButton::clicked, this, [this] {
    const auto at = std::find(kModes.begin(), kModes.end(), mode_);
    SetMode(at + 1 == kModes.end() ? kModes.front() : *(at + 1));
  });
  connect(modes_, &QActionGroup::triggered, this,
          [this](QAction* action) { SetMode(static_cast<PlayMode>(action->data().toInt())); });

  // Each key does what its button does, and nothing while the button is off.
  OnTransportKey(this, TransportKey::PlayPause, [this] { play_pause_->click(); });
  OnTransportKey(this, TransportKey::Previous, [this] { previous_->click(); });
  OnTransportKey(this, TransportKey::Next, [this] { next_->click(); });
  OnTransportKey(this, TransportKey::SeekBack, [this] { SeekBy(-kKeySeekMs); });
  OnTransportKey(this, TransportKey::SeekForward, [this] { SeekBy(kKeySeekMs); });

  ShowMuted();
  ShowMode();
  SetLoaded(false);
}

// Unloading resets all that belongs to the song before the refresh below reads it; volume, mute,
// neighbours and continuous play stay. Loading leaves the stored values as they are.
void PlayerControls::SetLoaded(bool loaded) {
  loaded_ = loaded;
  if (!loaded) {
    state_ = PlaybackState::Stopped;
    // Negative means not buffering, since 0 is a percentage to show.
    buffering_percent_ = -1;
    output_lost_ = false;
    duration_ = 0;
    position_ = 0;
    seekable_ = false;
    seek_->setRange(0, 0);
  }
  SetState(state_);
  ShowTime();
}

void PlayerControls::SetState(PlaybackState state) {
  state_ = state;
  const bool playing = state == PlaybackState::Playing;
  play_pause_->setIcon(MediaGlyphIcon(playing ? MediaGlyph::Pause : MediaGlyph::Play));
  play_pause_->setAccessibleName(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
  play_pause_->setToolTip(TipWithKey(play_pause_->accessibleName(), TransportKey::PlayPause));
  UpdateEnabled();
}

void PlayerControls::SetBuffering(int percent) {
  buffering_percent_ = percent;
  ShowTime();
}

void PlayerControls::SetOutputLost(bool lost) {
  output_lost_ = lost;
  ShowTime();
}

// Kept apart from loaded_: previous and next can be enabled with nothing loaded.
void PlayerControls::SetNeighbours(bool previous, bool next) {
  has_previous_ = previous;
  has_next_ = next;
  UpdateEnabled();
}

void PlayerControls::SetMode(PlayMode mode) {
  const bool changed = std::exchange(mode_, mode) != mode;
  ShowMode();  // a click toggled the button's own pressed look: set right again either way
  if (changed) emit ModeChanged(mode);
}

QString PlayerControls::ModeName(PlayMode mode) {
  switch (mode) {
    case PlayMode::Continuous:
      return QStringLiteral("连续播放");
    case PlayMode::RepeatList:
      return QStringLiteral("列表循环");
    case PlayMode::RepeatSong:
      return QStringLiteral("单曲循环");
    case PlayMode::Shuffle:
      return QStringLiteral("随机播放");
    case PlayMode::Single:
      break;
  }
  return QStringLiteral("单曲播放");
}

void PlayerControls::ShowMode() {
  mode_button_->setIcon(MediaGlyphIcon(GlyphOf(mode_)));
  mode_button_->setToolTip(ModeName(mode_));
  mode_button_->setAccessibleName(ModeName(mode_));
  mode_button_->setChecked(mode_ != PlayMode::Single);
  for (QAction* action : modes_->actions()) {
    action->setChecked(action->data().toInt() == static_cast<int>(mode_));
  }
}

void PlayerControls::SetDuration(qint64 milliseconds) {
  duration_ = qMax<qint64>(milliseconds, 0);
  // QSlider works in int, so the bar stops at INT_MAX milliseconds, nearly 25 days; duration_
  // keeps the full value for the label.
  seek_->setRange(0, static_cast<int>(qMin<qint64>(duration_, INT_MAX)));
  UpdateEnabled();
  ShowTime();
}

void PlayerControls::SetPosition(qint64 milliseconds) {
  if (seek_->isSliderDown()) {
    return;  // the user's drag wins until release
  }
  position_ = qMax<qint64>(milliseconds, 0);
  // The new text only marks the label for painting; the bar paints at once, and with it whatever
  // is marked: the two go to the display in one piece instead of two, once a second.
  ShowTime();
  ShowOnBar(position_);
}

void PlayerControls::ShowOnBar(qint64 milliseconds) {
  if (seek_->isSliderDown()) return;
  // Holds back valueChanged while code moves the bar; the bar still repaints.
  const QSignalBlocker quiet(seek_);
  seek_->setValue(static_cast<int>(std::clamp<qint64>(milliseconds, 0, INT_MAX)));
}

void PlayerControls::SetSeekable(bool seekable) {
  seekable_ = seekable;
  UpdateEnabled();
}

// From where the bar shows the song, which is nearer than the last second the time text read.
void PlayerControls::SeekBy(qint64 milliseconds) {
  if (!seek_->isEnabled() || seek_->isSliderDown()) return;
  emit Seek(std::clamp<qint64>(seek_->value() + milliseconds, 0, duration_));
}

float PlayerControls::Gain() const {
  // The slider is perceptual, as people hear loudness; the audio output wants linear gain. A
  // logarithmic curve, as media players commonly use.
  const float loudness = static_cast<float>(volume_->value()) / 100.0F;
  // Only 100 takes this way out, as the formula would need the logarithm of zero there. At 99 the
  // curve has already reached 1, so there is no jump.
  if (loudness > 0.99F) {
    return 1.0F;
  }
  // For example, 50 gives about 0.15 and the default 80 about 0.35.
  return static_cast<float>(-std::log1p(-loudness) / std::log(100.0));
}

QString PlayerControls::FormatTime(qint64 milliseconds) {
  // Drops the part second and never turns minutes into hours: 65999 gives "1:05" and 3725000 gives
  // "62:05".
  const qint64 seconds = qMax<qint64>(milliseconds, 0) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString PlayerControls::FormatBuffering(int percent) {
  return QStringLiteral("缓冲中 %1%").arg(percent);
}

QString PlayerControls::UnknownTimeText() {
  return QStringLiteral("--:--");
}

QString PlayerControls::OutputLostText() {
  return QStringLiteral("无声音输出");
}

void PlayerControls::ShowTime() {
  QString text;
  if (output_lost_) {
    text = OutputLostText();
  } else if (buffering_percent_ >= 0) {
    text = FormatBuffering(buffering_percent_);
  } else {
    // A length not known (yet) is not 0:00.
    text = FormatTime(position_) + QStringLiteral(" / ") +
           (duration_ > 0 || !loaded_ ? FormatTime(duration_) : UnknownTimeText());
  }
  // A label repaints on every setText; most positions leave the text as it was.
  if (text == time_->text()) return;
  if (text.size() > time_chars_) FitTime(text);
  time_->setText(text);
}

// The time's place is fixed, so that the bar does not jump as the time grows, and so that a new
// text each second does not lay out the whole transport bar again. It fits the usual texts and
// `text`, which may be longer (a song of a hundred minutes), in the font's widest digits.
void PlayerControls::FitTime(const QString& text) {
  const QFontMetrics metrics = time_->fontMetrics();
  QChar widest_digit = u'0';
  for (const QChar digit : QStringLiteral("123456789")) {
    if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest_digit)) {
      widest_digit = digit;
    }
  }
  int width = 0;
  time_chars_ = 0;
  for (QString fit :
       {QStringLiteral("00:00 / 00:00"), FormatBuffering(100), OutputLostText(), text}) {
    for (QChar& character : fit) {
      if (character.isDigit()) character = widest_digit;
    }
    width = std::max(width, metrics.horizontalAdvance(fit));
    time_chars_ = std::max(time_chars_, static_cast<int>(fit.size()));
  }
  time_->setFixedSize(width, metrics.height());
}

void PlayerControls::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The desktop's font changed: the label has the new one already.
  if (event->type() == QEvent::FontChange) FitTime(time_->text());
}

void PlayerControls::ShowMuted() {
  mute_->setIcon(MediaGlyphIcon(muted_ ? MediaGlyph::VolumeMuted : MediaGlyph::Volume));
}

void PlayerControls::UpdateEnabled() {
  play_pause_->setEnabled(loaded_);
  stop_->setEnabled(loaded_ && state_ != PlaybackState::Stopped);
  // A seekable source of unknown length keeps the bar disabled, as its range would be empty.
  seek_->setEnabled(loaded_ && seekable_ && duration_ > 0);
  previous_->setEnabled(has_previous_);
  next_->setEnabled(has_next_);
}
