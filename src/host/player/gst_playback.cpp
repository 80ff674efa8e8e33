/*
 * Turns calls made on the UI thread into commands posted to a stream that runs elsewhere, and
 * turns the stream's reports into QObject properties and event callbacks. Commands change no
 * property here: "state", "position", "gain" and "muted" move only when a report comes back. A
 * link object shared with the stream carries those reports, and the destructor cuts it before
 * posting the stream's last command.
 */
#include "host/player/gst_playback.h"

#include <QThread>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <string>
#include <utility>

#include "host/player/stream.h"
#include "host/player/stream_pool.h"

GstPlayback::GstPlayback(QObject* owner, const QUrl& address, const QString& title,
                         const QString& singer, float gain, bool muted, MediaEvents events)
    : QObject(owner),
      events_(std::move(events)),
      link_(std::make_shared<StreamLink>()),
      stream_(StreamPool::Instance().Take()) {
  AssertOnUiThread();
  setObjectName(QStringLiteral("mediaPlayback"));
  setProperty("state", QStringLiteral("stopped"));
  setProperty("position", qint64{0});
  link_->owner = owner;
  link_->listener = this;
  // The link is filled in before this post hands it to the stream, so no lock is needed above. The
  // texts are captured as copies, since the caller's arguments may be gone when the command runs.
  stream_->Post([link = link_, uri = address.toEncoded().toStdString(), title = title.toStdString(),
                 singer = singer.toStdString(), gain,
                 muted](Stream& stream) { stream.Start(link, uri, title, singer, gain, muted); });
}

GstPlayback::~GstPlayback() {
  AssertOnUiThread();
  {
    // Only `owner` is cleared under the mutex; `listener` is cleared outside it, so it must be
    // read on the UI thread alone.
    const std::lock_guard lock(link_->mutex);
    link_->owner = nullptr;
  }
  link_->listener = nullptr;
  // `stream_` must not be used after this post: its thread deletes the stream once closed.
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
  stream_->Post([gain](Stream& stream) { stream.SetGain(gain); });
}

void GstPlayback::SetMuted(bool muted) {
  AssertOnUiThread();
  stream_->Post([muted](Stream& stream) { stream.SetMuted(muted); });
}

void GstPlayback::SetReportStep(qint64 milliseconds) {
  AssertOnUiThread();
  stream_->Post([milliseconds](Stream& stream) { stream.SetReportStep(milliseconds); });
}

void GstPlayback::SetFollowing(const QUrl& address, const QString& title, const QString& singer,
                               quint64 token) {
  AssertOnUiThread();
  stream_->Post([uri = address.isEmpty() ? std::string() : address.toEncoded().toStdString(),
                 title = title.toStdString(), singer = singer.toStdString(),
                 token](Stream& stream) { stream.SetFollowing(uri, title, singer, token); });
}

bool GstPlayback::SkipToFollowing(quint64 token) {
  AssertOnUiThread();
  // Called directly rather than posted, because the caller needs the answer now; commands posted
  // just before may not have run yet.
  return stream_->SkipToFollowing(token);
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
  if (events_.following_started) events_.following_started(token);
}

void GstPlayback::OnFailed() {
  // A copy: the owner usually drops this playback, and with it `events_`, from inside.
  const std::function<void()> failed = events_.failed;
  // Touch no member after this call.
  failed();
}
