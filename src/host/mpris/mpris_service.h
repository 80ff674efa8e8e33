#pragma once
// A player on the session bus as org.mpris.MediaPlayer2.<name>, the MPRIS2 interfaces through
// which the desktop's sound menu, lock screen and media keys control music programs. It knows
// nothing of the player: it calls the callbacks it is given for what the bus asks, and the
// caller reports the player's state to it.
//
// UI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "host/playback_state.h"

// LoopStatus: what plays once the songs to come have played.
enum class MprisLoop {
  None,      // nothing: playing stops
  Track,     // the song playing, again
  Playlist,  // the list from its start again
};

// What the bus may ask of the player; each may be left empty.
struct MprisControls {
  std::function<void()> play;
  std::function<void()> pause;
  std::function<void()> stop;
  std::function<void()> previous;
  std::function<void()> next;
  std::function<void(MprisLoop loop)> set_loop;   // LoopStatus
  std::function<void(bool on)> set_shuffle;       // Shuffle
  std::function<void(qint64 milliseconds)> seek;  // to a position within the song
  std::function<void(double volume)> set_volume;  // 0 to 1
  std::function<void()> raise;                    // the window to the front
};

class MprisRootAdaptor;
class MprisPlayerAdaptor;

class MprisService : public QObject {
  Q_OBJECT

 public:
  explicit MprisService(MprisControls controls, QObject* parent = nullptr);
  ~MprisService() override;

  // Takes org.mpris.MediaPlayer2.`name`, or its .instance<pid> form while another process holds
  // it. False, and quiet, without a session bus.
  bool Publish(const QString& name, const QString& identity, const QString& desktop_entry);

  void SetStatus(PlaybackState status);
  // While the player waits (for data, or for a sound output) its position stands still: the bus
  // hears Paused, so that no client moves the position on by itself.
  void SetBuffering(bool buffering);
  void SetSong(const QUrl& address, const QString& title, const QString& singer);
  void SetDuration(qint64 milliseconds);  // 0 while unknown
  void SetPosition(qint64 milliseconds);
  void SetSeekable(bool seekable);
  void SetVolume(double volume);
  void SetNeighbours(bool previous, bool next);  // CanGoPrevious, CanGoNext
  void SetLoop(MprisLoop loop);                  // LoopStatus
  void SetShuffle(bool on);                      // Shuffle
  void ReportSeeked(qint64 milliseconds);        // the player jumped there

 private:
  friend class MprisRootAdaptor;
  friend class MprisPlayerAdaptor;

  QString TrackId() const;
  // Where the song is now: the position last set, moved on by the time since while the bus hears
  // Playing. The player reports its position only while its window shows it.
  qint64 CurrentPosition() const;
  PlaybackState ShownStatus() const;
  // Several changes in one turn of the event loop go out as one PropertiesChanged.
  void Changed(const char* property);
  void SendChanges();

  MprisControls controls_;
  MprisPlayerAdaptor* player_;
  QString bus_name_;  // empty until published
  QString identity_;
  QString desktop_entry_;
  QStringList changed_;
  QTimer send_changes_;

  PlaybackState status_ = PlaybackState::Stopped;
  bool buffering_ = false;
  QUrl address_;
  QString title_;
  QString singer_;
  quint64 track_ = 0;  // numbers the songs set, for their track ids
  qint64 duration_ = 0;
  qint64 position_ = 0;
  QElapsedTimer position_set_;  // since position_ was set, or the status last changed
  bool seekable_ = false;
  double volume_ = 1.0;
  bool has_previous_ = false;
  bool has_next_ = false;
  MprisLoop loop_ = MprisLoop::None;
  bool shuffle_ = false;
};
