#pragma once
// A tiny HTTP server on 127.0.0.1 for the player tests: it serves the clips it is given, with
// Content-Length and byte ranges, and 404 for every other path.

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

class ClipServer : public QObject {
  Q_OBJECT

 public:
  explicit ClipServer(QObject* parent = nullptr);

  bool Listen();
  void Serve(const QString& path, const QByteArray& body, const QByteArray& content_type);
  QUrl Url(const QString& path) const;

 private:
  void Answer(QTcpSocket* socket);

  QTcpServer server_;
  struct Resource {
    QByteArray body;
    QByteArray content_type;
  };
  QHash<QString, Resource> resources_;
};

// A mono PCM 16-bit WAV file holding a sine tone.
QByteArray MakeWav(int seconds, int sample_rate);

// A loopback port on which nothing listens.
quint16 UnusedPort();
