/*
 * Publishes a player's state on the session bus and passes the bus's requests to callbacks. Two
 * adaptors, children of the service, read its private fields whenever a client asks and send
 * commands to controls_ without altering those fields, so the caller has to report the outcome
 * through the Set methods. Those store the value and call Changed, which collects property names
 * until a zero-length timer runs SendChanges. Nothing is signalled until Publish has obtained a
 * bus name. The position is stored with a running clock and worked out on request.
 */
#include "host/mpris/mpris_service.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>
#include <utility>

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

constexpr qint64 kMicrosecondsPerMillisecond = 1000;

// Controls may be left empty, and calling an empty std::function throws, so an unset one makes the
// request do nothing.
void Call(const std::function<void()>& callback) {
  if (callback) callback();
}

// Serves both directions: LoopStatus reads through it and SetLoopStatus compares against it, so
// the names can't drift apart.
QString LoopName(MprisLoop loop) {
  switch (loop) {
    case MprisLoop::Track:
      return QStringLiteral("Track");
    case MprisLoop::Playlist:
      return QStringLiteral("Playlist");
    case MprisLoop::None:
      break;
  }
  return QStringLiteral("None");
}

}  // namespace

// org.mpris.MediaPlayer2: the program as a whole.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ No)
  Q_PROPERTY(bool CanRaise READ Yes)
  Q_PROPERTY(bool HasTrackList READ No)
  Q_PROPERTY(QString Identity READ Identity)
  Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
  // The window plays only the rows of its list: an address from elsewhere has no row for smart
  // correction to mend, so none is taken through OpenUri.
  Q_PROPERTY(QStringList SupportedUriSchemes READ None)
  Q_PROPERTY(QStringList SupportedMimeTypes READ None)

 public:
  explicit MprisRootAdaptor(MprisService* service)
      : QDBusAbstractAdaptor(service), service_(service) {}

  bool Yes() const { return true; }
  bool No() const { return false; }
  QString Identity() const { return service_->identity_; }
  QString DesktopEntry() const { return service_->desktop_entry_; }
  QStringList None() const { return {}; }

 public slots:
  void Raise() { Call(service_->controls_.raise); }
  void Quit() {}

 private:
  MprisService* service_;
};

// org.mpris.MediaPlayer2.Player: the one song of the player; times in microseconds.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
  Q_PROPERTY(double Rate READ Rate WRITE SetRate)
  Q_PROPERTY(double MinimumRate READ Rate)
  Q_PROPERTY(double MaximumRate READ Rate)
  Q_PROPERTY(QVariantMap Metadata READ Metadata)
  Q_PROPERTY(double Volume READ Volume WRITE SetVolume)
  Q_PROPERTY(qlonglong Position READ Position)
  Q_PROPERTY(bool CanGoNext READ CanGoNext)
  Q_PROPERTY(bool CanGoPrevious READ CanGoPrevious)
  Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE SetLoopStatus)
  Q_PROPERTY(bool Shuffle READ Shuffle WRITE SetShuffle)
  Q_PROPERTY(bool CanPlay READ Yes)
  Q_PROPERTY(bool CanPause READ Yes)
  Q_PROPERTY(bool CanSeek READ CanSeek)
  Q_PROPERTY(bool CanControl READ Yes)

 public:
  explicit MprisPlayerAdaptor(MprisService* service)
      : QDBusAbstractAdaptor(service), service_(service) {}

  QString PlaybackStatus() const {
    switch (service_->ShownStatus()) {
      case PlaybackState::Playing:
        return QStringLiteral("Playing");
      case PlaybackState::Paused:
        return QStringLiteral("Paused");
      case PlaybackState::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
  }
  double Rate() const { return 1.0; }
  // The only rate is 1; a client setting 0 means Pause.
  void SetRate(double rate) {
    if (rate == 0.0) Call(service_->controls_.pause);
  }
  QVariantMap Metadata() const {
    // The track id is present even without a song, when it is the NoTrack path; the remaining
    // entries need an address.
    QVariantMap metadata{{QStringLiteral("mpris:trackid"),
                          QVariant::fromValue(QDBusObjectPath(service_->TrackId()))}};
    if (service_->address_.isEmpty()) return metadata;
    // A URI as fetched: decoded for display, a name stored in GBK would not survive as text.
    metadata.insert(QStringLiteral("xesam:url"),
                    QString::fromLatin1(service_->address_.toEncoded()));
    if (!service_->title_.isEmpty()) {
      metadata.insert(QStringLiteral("xesam:title"), service_->title_);
    }
    if (!service_->singer_.isEmpty()) {
      metadata.insert(QStringLiteral("xesam:artist"), QStringList{service_->singer_});
    }
    // Zero stands for an unknown length, so the entry is left out instead of announcing a song of
    // no length. A known 215000 ms goes out as 215000000.
    if (service_->duration_ > 0) {
      metadata.insert(QStringLiteral("mpris:length"),
                      qlonglong{service_->duration_ * kMicrosecondsPerMillisecond});
    }
    return metadata;
  }
  double Volume() const { return service_->volume_; }
  void SetVolume(double volume) {
    // Clients may send any number: 1.7 reaches the callback as 1.0 and -0.2 as 0.0. volume_ stays
    // as it is until the caller reports the new level.
    if (service_->controls_.set_volume) service_->controls_.set_volume(qBound(0.0, volume, 1.0));
  }
  qlonglong Position() const { return service_->CurrentPosition() * kMicrosecondsPerMillisecond; }
  bool CanSeek() const { return service_->seekable_; }
  bool CanGoNext() const { return service_->has_next_; }
  bool CanGoPrevious() const { return service_->has_previous_; }
  QString LoopStatus() const { return LoopName(service_->loop_); }
  // Anything but the three names is no status at all: ignored.
  void SetLoopStatus(const QString& status) {
    if (!service_->controls_.set_loop) return;
    for (const MprisLoop loop : {MprisLoop::None, MprisLoop::Track, MprisLoop::Playlist}) {
      if (status == LoopName(loop)) service_->controls_.set_loop(loop);
    }
  }
  bool Shuffle() const { return service_->shuffle_; }
  void SetShuffle(bool on) {
    if (service_->controls_.set_shuffle) service_->controls_.set_shuffle(on);
  }
  bool Yes() const { return true; }

 public slots:
  void Next() { Call(service_->controls_.next); }
  void Previous() { Call(service_->controls_.previous); }
  void Pause() { Call(service_->controls_.pause); }
  // By what the bus was told: a desktop that shows a waiting player as paused means play.
  void PlayPause() {
    Call(service_->ShownStatus() == PlaybackState::Playing ? service_->controls_.pause
                                                           : service_->controls_.play);
  }
  void Stop() { Call(service_->controls_.stop); }
  void Play() { Call(service_->controls_.play); }
  void Seek(qlonglong offset) {
    // The offset is relative and in microseconds. At 3000 ms an offset of -5000000 gives -2000,
    // which is raised to 0, the start of the song.
    const qint64 to =
        qMax<qint64>(service_->CurrentPosition() + offset / kMicrosecondsPerMillisecond, 0);
    // Past the end means the next song.
    if (service_->duration_ > 0 && to > service_->duration_) {
      Next();
      return;
    }
    SeekTo(to);
  }
  void SetPosition(const QDBusObjectPath& track, qlonglong position) {
    // A request meant for an earlier song, or outside this one, is ignored.
    if (track.path() != service_->TrackId() || position < 0) return;
    const qint64 to = position / kMicrosecondsPerMillisecond;
    // Unlike Seek, a target beyond the end is dropped here and doesn't skip to the next song. With
    // the duration unknown (0) there is no upper limit to test.
    if (service_->duration_ > 0 && to > service_->duration_) return;
    SeekTo(to);
  }
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position);

 private:
  // Both ways of seeking end here, so a song that can't be sought ignores them. position_ is not
  // touched; it moves when the caller reports the jump.
  void SeekTo(qint64 milliseconds) {
    if (service_->seekable_ && service_->controls_.seek) service_->controls_.seek(milliseconds);
  }

  MprisService* service_;
};

// The adaptors must be children of this object, because registering it with ExportAdaptors exposes
// the adaptors it owns. Only the player's is kept, since its properties are read and its Seeked
// signal emitted from here.
MprisService::MprisService(MprisControls controls, QObject* parent)
    : QObject(parent), controls_(std::move(controls)), player_(new MprisPlayerAdaptor(this)) {
  new MprisRootAdaptor(this);
  send_changes_.setSingleShot(true);
  send_changes_.setInterval(0);
  connect(&send_changes_, &QTimer::timeout, this, &MprisService::SendChanges);
}

MprisService::~MprisService() {
  // An empty name means Publish never succeeded, and a failed Publish leaves no object registered,
  // so there is nothing to undo.
  if (bus_name_.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kObjectPath);
  bus.unregisterService(bus_name_);
}

bool MprisService::Publish(const QString& name, const QString& identity,
                           const QString& desktop_entry) {
  identity_ = identity;
  desktop_entry_ = desktop_entry;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object is registered before the name is taken, so a client that sees the name appear finds
  // the interfaces already there.
  if (!bus.isConnected() ||
      !bus.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
    return false;
  }
  const QString wanted = QStringLiteral("org.mpris.MediaPlayer2.") + name;
  for (const QString& candidate :
       {wanted, wanted + QStringLiteral(".instance") +
                    QString::number(QCoreApplication::applicationPid())}) {
    // Fails when another process owns the name, which leads to the second candidate: for process
    // 1234 the name ends in ".instance1234".
    if (bus.registerService(candidate)) {
      bus_name_ = candidate;
      changed_.clear();  // nobody can have read the state before
      return true;
    }
  }
  // Neither name could be had, so the object is withdrawn again and bus_name_ stays empty, which
  // keeps Changed and ReportSeeked from sending.
  bus.unregisterObject(kObjectPath);
  return false;
}

void MprisService::SetStatus(PlaybackState status) {
  const PlaybackState shown = ShownStatus();
  // Must come before status_ changes, as CurrentPosition depends on the old status. If 10000 was
  // set while playing and a pause follows 2500 ms later, 12500 is stored and then stands still.
  // Restarting the clock on every change keeps the paused time from being added when play resumes.
  position_ = CurrentPosition();
  position_set_.start();
  status_ = status;
  if (ShownStatus() != shown) Changed("PlaybackStatus");
}

void MprisService::SetBuffering(bool buffering) {
  const PlaybackState shown = ShownStatus();
  // The position is frozen or set going again exactly as in SetStatus, before the flag changes.
  // Buffering while paused or stopped leaves the shown status alone, so nothing is announced.
  position_ = CurrentPosition();
  position_set_.start();
  buffering_ = buffering;
  if (ShownStatus() != shown) Changed("PlaybackStatus");
}

PlaybackState MprisService::ShownStatus() const {
  // Only Playing is masked; a stopped player that is buffering still shows Stopped.
  return buffering_ && status_ == PlaybackState::Playing ? PlaybackState::Paused : status_;
}

void MprisService::SetSong(const QUrl& address, const QString& title, const QString& singer) {
  address_ = address;
  title_ = title;
  singer_ = singer;
  // The new number also makes a SetPosition request carrying the previous track's id fail its
  // comparison. Duration and position are not reset here; the caller reports them separately.
  ++track_;  // a new track id even for the same address played again
  Changed("Metadata");
}

void MprisService::SetDuration(qint64 milliseconds) {
  milliseconds = qMax<qint64>(milliseconds, 0);
  // std::exchange stores the new value and returns the old one, so an unchanged duration causes no
  // signal. The length travels inside Metadata, hence that name.
  if (std::exchange(duration_, milliseconds) != milliseconds) Changed("Metadata");
}

void MprisService::SetPosition(qint64 milliseconds) {
  // Clients ask for the position when they want it; the bus hears only of jumps (Seeked).
  position_ = qMax<qint64>(milliseconds, 0);
  position_set_.start();
}

qint64 MprisService::CurrentPosition() const {
  // The clock is invalid until a position or status is first set, and it counts only while Playing
  // is shown.
  if (ShownStatus() != PlaybackState::Playing || !position_set_.isValid()) return position_;
  const qint64 now = position_ + position_set_.elapsed();
  // Capped at a known duration, so a late report of the song's end can't show a position beyond
  // it: 239000 plus 3000 elapsed in a 240000 ms song gives 240000.
  return duration_ > 0 ? qMin(now, duration_) : now;
}

void MprisService::SetSeekable(bool seekable) {
  if (std::exchange(seekable_, seekable) != seekable) Changed("CanSeek");
}

void MprisService::SetVolume(double volume) {
  if (std::exchange(volume_, volume) != volume) Changed("Volume");
}

void MprisService::SetNeighbours(bool previous, bool next) {
  // Each side is compared by itself, so only the one that differs is announced.
  if (std::exchange(has_previous_, previous) != previous) Changed("CanGoPrevious");
  if (std::exchange(has_next_, next) != next) Changed("CanGoNext");
}

void MprisService::SetLoop(MprisLoop loop) {
  if (std::exchange(loop_, loop) != loop) Changed("LoopStatus");
}

void MprisService::SetShuffle(bool on) {
  if (std::exchange(shuffle_, on) != on) Changed("Shuffle");
}

void MprisService::ReportSeeked(qint64 milliseconds) {
  // Sets the position first, so that the signal carries the value after negatives are raised to 0,
  // and a client asking afterwards counts on from the same point.
  SetPosition(milliseconds);
  if (!bus_name_.isEmpty()) emit player_->Seeked(position_ * kMicrosecondsPerMillisecond);
}

QString MprisService::TrackId() const {
  if (address_.isEmpty()) return kNoTrack;
  // The third song set gets /org/qzmusic/track/3. Metadata sends this id out and SetPosition
  // compares against it, so both must use this method.
  return QStringLiteral("/org/qzmusic/track/%1").arg(track_);
}

void MprisService::Changed(const char* property) {
  // The name has to match a Q_PROPERTY of the player adaptor, because SendChanges looks the value
  // up by it.
  const QString name = QString::fromLatin1(property);
  // Repeats are merged: a new song followed by its duration queues Metadata once. Before
  // publishing, names gather without starting the timer, and Publish discards them.
  if (!changed_.contains(name)) changed_.append(name);
  if (!bus_name_.isEmpty()) send_changes_.start();
}

void MprisService::SendChanges() {
  QVariantMap changed;
  for (const QString& name : std::as_const(changed_)) {
    // Values are read now, not when the change was noted, so a property changed twice in one turn
    // goes out with its latest value.
    changed.insert(name, player_->property(name.toLatin1().constData()));
  }
  changed_.clear();
  QDBusMessage signal =
      QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                 QStringLiteral("PropertiesChanged"));
  // The arguments follow PropertiesChanged: the interface, the new values, then the names of
  // properties invalidated without a value, of which there are none.
  signal << kPlayerInterface << changed << QStringList();
  QDBusConnection::sessionBus().send(signal);
}

#include "mpris_service.moc"
