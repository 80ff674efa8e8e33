#include "host/player/gst_playback.h"

#include <QThread>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "host/player/stream.h"
#include "host/player/stream_pool.h"

GstPlayback::GstPlayback(QObject* owner, const QUrl& address, const QString& title,
                         const QString& singer, float gain, bool muted, MediaEvents events)
    : QObject(owner),
      owner_(owner),
      events_(std::move(events)),
      link_(std::make_shared<StreamLink>()),
      stream_(StreamPool::Instance().Take()),
      gain_(gain),
      muted_(muted) {
  AssertOnUiThread();
  setObjectName(QStringLiteral("mediaPlayback"));
  setProperty("state", QStringLiteral("stopped"));
  setProperty("position", qint64{0});
  link_->owner = owner;
  link_->listener = this;
  stream_->Post([link = link_, uri = address.toEncoded().toStdString(), title = title.toStdString(),
                 singer = singer.toStdString(), gain, muted](Stream& stream) {
    stream.Start(link, uri, nullptr, title, singer, gain, muted);
  });
}

GstPlayback::~GstPlayback() {
  AssertOnUiThread();
  CloseStream();
  DropPreloaded();
}

// Nothing the stream still has queued reaches the widget.
void GstPlayback::CloseStream() {
  {
    const std::lock_guard lock(link_->mutex);
    link_->owner = nullptr;
  }
  link_->listener = nullptr;
  stream_->Post([](Stream& stream) { stream.Close(); });
}

void GstPlayback::AssertOnUiThread() const {
  // Checked in debug builds only; a release build goes on without a check.
  Q_ASSERT(QThread::currentThread() == thread());
}

void GstPlayback::Play() {
  AssertOnUiThread();
  stream_->Post([](Stream& stream) { stream.Play(); });
}

void GstPlayback::Pause() {
  AssertOnUiThread();
  stream_->Post([](Stream& stream) { stream.Pause(); });
}

void GstPlayback::Seek(qint64 milliseconds) {
  AssertOnUiThread();
  stream_->Post([milliseconds](Stream& stream) { stream.Seek(milliseconds); });
}

void GstPlayback::SetGain(float gain) {
  AssertOnUiThread();
  gain_ = gain;
  stream_->Post([gain](Stream& stream) { stream.SetGain(gain); });
  if (preloaded_) preloaded_->stream->Post([gain](Stream& stream) { stream.SetGain(gain); });
}

void GstPlayback::SetMuted(bool muted) {
  AssertOnUiThread();
  muted_ = muted;
  stream_->Post([muted](Stream& stream) { stream.SetMuted(muted); });
  if (preloaded_) preloaded_->stream->Post([muted](Stream& stream) { stream.SetMuted(muted); });
}

void GstPlayback::SetPositionShown(bool shown) {
  AssertOnUiThread();
  position_shown_ = shown;
  stream_->Post([shown](Stream& stream) { stream.SetPositionShown(shown); });
}

void GstPlayback::SetFollowing(const QUrl& address, const QString& title, const QString& singer,
                               quint64 token) {
  AssertOnUiThread();
  if (address.isEmpty()) {
    following_.reset();
  } else {
    following_ = SongRef{address.toEncoded().toStdString(), title.toStdString(),
                         singer.toStdString(), token};
  }
  stream_->Post([following = following_.value_or(SongRef{{}, {}, {}, token})](Stream& stream) {
    stream.SetFollowing(following);
  });
  if (preloaded_ && (!following_ || preloaded_->token != token)) DropPreloaded();
  // A row that no longer follows is fetched no further; the new one is prepared below.
  link_->following.DropUnless(following_ ? token : 0);
  if (room_ || all_received_) Preload();
}

bool GstPlayback::SkipToFollowing(quint64 token) {
  AssertOnUiThread();
  if (!preloaded_ || preloaded_->token != token) return false;
  TakeUpPreloaded();
  return true;
}

// The start of the song takes this long to play: what a skip to it needs to sound at once.
constexpr double kStartSeconds = 1.0;
constexpr guint64 kFewestStartBytes = 4 * 1024;
constexpr double kUnknownBytesPerSecond = 40000;  // 320 kbit/s

// The following song's download, begun now unless it was; while the song playing still comes
// in, its start only. Null without a following song.
std::shared_ptr<SongDownload> GstPlayback::Prepare() {
  if (!following_) return nullptr;
  const double rate =
      bytes_per_second_ > 0 ? static_cast<double>(bytes_per_second_) : kUnknownBytesPerSecond;
  const guint64 start =
      all_received_ ? 0 : std::max(static_cast<guint64>(rate * kStartSeconds), kFewestStartBytes);
  return link_->following.For(following_->token, following_->uri, start);
}

void GstPlayback::Preload() {
  if (!following_ || preloaded_) return;
  std::shared_ptr<SongDownload> download = Prepare();
  auto link = std::make_shared<StreamLink>();
  Stream* stream = StreamPool::Instance().Take();
  StreamPool::Instance().LaunchSpare();  // for whatever the user opens next
  stream->Post([link, uri = following_->uri, download, title = following_->title,
                singer = following_->singer, gain = gain_, muted = muted_,
                rate = bytes_per_second_](Stream& preloaded) {
    preloaded.Start(link, uri, download, title, singer, gain, muted);
    preloaded.Preload(rate);
  });
  preloaded_ = Preloaded{stream, std::move(link), following_->token};
}

void GstPlayback::DropPreloaded() {
  if (!preloaded_) return;
  preloaded_->stream->Post([](Stream& stream) { stream.Close(); });
  preloaded_.reset();
}

// The preloaded stream becomes the playback's in place of the one playing.
void GstPlayback::TakeUpPreloaded() {
  CloseStream();
  Preloaded preloaded = std::move(*preloaded_);
  preloaded_.reset();
  room_ = false;
  all_received_ = false;
  following_.reset();
  link_ = std::move(preloaded.link);
  stream_ = preloaded.stream;
  {
    const std::lock_guard lock(link_->mutex);
    link_->owner = owner_;
  }
  link_->listener = this;
  stream_->Post([token = preloaded.token, shown = position_shown_](Stream& stream) {
    stream.Adopt(token);
    stream.SetPositionShown(shown);
  });
}

void GstPlayback::OnPipelineState(const char* name) {
  setProperty("state", QString::fromLatin1(name));
}

void GstPlayback::OnEnded() {
  setProperty("state", QStringLiteral("stopped"));
  events_.ended();
}

void GstPlayback::OnBuffering(int percent) {
  events_.buffering(percent);
}

void GstPlayback::OnPosition(qint64 milliseconds, bool advancing) {
  setProperty("position", milliseconds);
  events_.position_changed(milliseconds, advancing);
}

void GstPlayback::OnDuration(qint64 milliseconds) {
  events_.duration_changed(milliseconds);
}

void GstPlayback::OnSeekable(bool seekable) {
  events_.seekable_changed(seekable);
}

void GstPlayback::OnGain(double gain, bool muted) {
  setProperty("gain", gain);
  setProperty("muted", muted);
}

void GstPlayback::OnOutputLost(bool lost) {
  // This event and `following_started` may be left unset. The others are called unchecked, and an
  // empty std::function would throw.
  if (events_.output_lost) events_.output_lost(lost);
}

void GstPlayback::OnFollowingStarted(quint64 token) {
  setProperty("position", qint64{0});
  // A new song: it has yet to show it has room, and what was preloaded came too late.
  room_ = false;
  all_received_ = false;
  DropPreloaded();
  if (following_ && following_->token == token) following_.reset();  // it is the song now
  if (events_.following_started) events_.following_started(token);
}

void GstPlayback::OnHandedOver(bool handed_over) {
  setProperty("handedOver", handed_over);
  // Handed over before the playback asked for its download: a skip to it reads that one too.
  if (handed_over) Preload();
}

void GstPlayback::OnAllReceived() {
  all_received_ = true;
  if (std::shared_ptr<SongDownload> download = Prepare()) download->TakeRest();
  Preload();
}

void GstPlayback::OnRoomForFollowing(qint64 bytes_per_second) {
  room_ = true;
  bytes_per_second_ = bytes_per_second;
  Preload();
}

void GstPlayback::OnSeekRefused() {
  if (events_.seek_refused) events_.seek_refused();
}

void GstPlayback::OnFailed(const MediaFailure& failure) {
  // A copy: the owner usually drops this playback, and with it `events_`, from inside.
  const std::function<void(const MediaFailure&)> failed = events_.failed;
  failed(failure);
}
