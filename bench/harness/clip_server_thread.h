#pragma once
// The player tests' clip server on a thread of its own, so that serving never shows up in the UI
// thread's figures: /clip-N.wav for N below kClips (each play can be of a new address), a 3 s
// WAV of 44.1 kHz mono; every other path is a 404.

#include <QObject>
#include <QThread>
#include <QUrl>

class ClipServer;

class ClipServerThread {
 public:
  static constexpr int kClips = 400;

  ClipServerThread();
  ClipServerThread(const ClipServerThread&) = delete;
  ClipServerThread& operator=(const ClipServerThread&) = delete;
  ~ClipServerThread();

  bool Listening() const { return listening_; }
  QUrl Clip(int i) const;
  QUrl Missing(int i) const;

 private:
  QThread thread_;
  QObject home_;
  ClipServer* server_ = nullptr;
  bool listening_ = false;
};
