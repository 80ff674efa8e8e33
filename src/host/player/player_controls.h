#pragma once
// The transport bar of 播放器1: play/pause, stop, previous and next, seek bar with time, mute,
// volume and the play mode, and the keys of the transport (transport_keys.h). It only shows what
// it is told and reports what the user does; it knows nothing of the media player or the list.

#include <QWidget>

#include "host/play_mode.h"
#include "host/playback_state.h"

class QActionGroup;
class QLabel;
class QSlider;
class QToolButton;

class PlayerControls : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerControls(QWidget* parent = nullptr);

  // Enables the transport for something loaded; disabled shows 0:00 / 0:00.
  void SetLoaded(bool loaded);
  void SetState(PlaybackState state);
  // -1, or how full the buffer is while the player waits for data: shown instead of the time.
  void SetBuffering(int percent);
  // While no sound output can be had: said instead of the time, before any buffering.
  void SetOutputLost(bool lost);
  void SetDuration(qint64 milliseconds);
  void SetPosition(qint64 milliseconds);
  // The bar alone, between two positions: the time text keeps the last one.
  void ShowOnBar(qint64 milliseconds);
  void SetSeekable(bool seekable);
  // Whether there is a row before and after the one that plays, for the previous and next buttons.
  void SetNeighbours(bool previous, bool next);
  bool HasPrevious() const { return has_previous_; }
  bool HasNext() const { return has_next_; }
  // The play mode, on a button of its own that shows it (glyph, tooltip and accessible name): a
  // click steps to the next mode, its menu chooses any. The song alone at start.
  void SetMode(PlayMode mode);
  PlayMode Mode() const { return mode_; }
  static QString ModeName(PlayMode mode);  // "连续播放"

  // What the volume bar asks of the sound: linear gain, 0 to 1. The bar itself shows loudness.
  float Gain() const;
  bool IsMuted() const { return muted_; }

  static QString FormatTime(qint64 milliseconds);  // "m:ss"
  static QString FormatBuffering(int percent);     // "缓冲中 45%"
  static QString OutputLostText();                 // "无声音输出"
  static QString UnknownTimeText();                // a length not known: "--:--"

 signals:
  void Play();
  void Pause();
  void Stop();
  void Seek(qint64 milliseconds);
  void GainChanged(float gain);
  void MutedChanged(bool muted);
  void Previous();
  void Next();
  void ModeChanged(PlayMode mode);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void SeekBy(qint64 milliseconds);
  void ShowTime();
  void FitTime(const QString& text);
  void ShowMuted();
  void ShowMode();
  void UpdateEnabled();

  QToolButton* play_pause_;
  QToolButton* stop_;
  QSlider* seek_;
  QLabel* time_;
  QToolButton* mute_;
  QSlider* volume_;
  // Made after the others, so that they follow them in the Tab order.
  QToolButton* previous_;
  QToolButton* next_;
  QToolButton* mode_button_;
  QActionGroup* modes_;  // the mode button's menu

  bool loaded_ = false;
  bool seekable_ = false;
  bool muted_ = false;
  bool has_previous_ = false;
  bool has_next_ = false;
  PlaybackState state_ = PlaybackState::Stopped;
  PlayMode mode_ = PlayMode::Single;
  int buffering_percent_ = -1;
  bool output_lost_ = false;
  qint64 duration_ = 0;
  qint64 position_ = 0;
  int time_chars_ = 0;  // the longest time text the label was made to fit
};
