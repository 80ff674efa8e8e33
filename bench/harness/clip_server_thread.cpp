/*
 * Creates, fills and deletes the clip server on its own thread, each through a blocking call that
 * home_ receives there.
 */
#include "clip_server_thread.h"

#include <QMetaObject>

#include "support/clip_server.h"

namespace {

constexpr int kClipSeconds = 3;
constexpr int kClipRate = 44100;

}  // namespace

ClipServerThread::ClipServerThread() {
  thread_.start();
  // Must precede the blocking call, which would deadlock if home_ still lived in the calling
  // thread.
  home_.moveToThread(&thread_);
  QMetaObject::invokeMethod(
      &home_,
      [this] {
        server_ = new ClipServer;
        const QByteArray clip = MakeWav(kClipSeconds, kClipRate);
        for (int i = 0; i < kClips; ++i) {
          server_->Serve(QStringLiteral("/clip-%1.wav").arg(i), clip, "audio/x-wav");
        }
        listening_ = server_->Listen();
      },
      Qt::BlockingQueuedConnection);
}

ClipServerThread::~ClipServerThread() {
  // Needs the thread's event loop, so it comes before quit().
  QMetaObject::invokeMethod(
      &home_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
}

QUrl ClipServerThread::Clip(int i) const {
  // Wraps round: Clip(400) is Clip(0)'s address again.
  return server_->Url(QStringLiteral("/clip-%1.wav").arg(i % kClips));
}

QUrl ClipServerThread::Missing(int i) const {
  return server_->Url(QStringLiteral("/missing-%1.wav").arg(i));
}
