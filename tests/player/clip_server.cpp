/*
 * Keeps a table of bodies by path, answers HTTP requests for them over loopback, and builds the
 * WAV clips to fill it. Listen has to succeed before Url gives a usable address, as the system
 * picks the port. Each connection feeds its incoming bytes to Answer, which waits for the full
 * header, looks up the path, writes one response and closes the connection.
 */
#include "clip_server.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace {

constexpr qsizetype kMaxRequestBytes = 16 * 1024;

void AppendLe32(QByteArray& out, quint32 value) {
  char bytes[4];
  qToLittleEndian(value, bytes);
  out.append(bytes, 4);
}

void AppendLe16(QByteArray& out, quint16 value) {
  char bytes[2];
  qToLittleEndian(value, bytes);
  out.append(bytes, 2);
}

}  // namespace

QByteArray MakeWav(int seconds, int sample_rate) {
  constexpr quint16 kChannels = 1;
  constexpr quint16 kBytesPerSample = 2;
  const quint32 frames = static_cast<quint32>(seconds * sample_rate);
  const quint32 data_size = frames * kChannels * kBytesPerSample;

  QByteArray wav;
  wav.append("RIFF");
  // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the format chunk, 8 of the data
  // header, then the samples. One second at 8000 Hz has 16000 data bytes, so the field holds
  // 16036.
  AppendLe32(wav, 36 + data_size);
  wav.append("WAVEfmt ");
  AppendLe32(wav, 16);  // PCM format chunk size
  AppendLe16(wav, 1);   // PCM
  AppendLe16(wav, kChannels);
  AppendLe32(wav, static_cast<quint32>(sample_rate));
  AppendLe32(wav, static_cast<quint32>(sample_rate) * kChannels * kBytesPerSample);
  AppendLe16(wav, kChannels * kBytesPerSample);
  AppendLe16(wav, 16);
  wav.append("data");
  AppendLe32(wav, data_size);
  for (quint32 i = 0; i < frames; ++i) {
    const double phase = 2.0 * std::numbers::pi * 440.0 * i / sample_rate;
    // Goes through the signed type first, because converting a negative double straight to an
    // unsigned one is undefined.
    AppendLe16(wav, static_cast<quint16>(static_cast<qint16>(8000.0 * std::sin(phase))));
  }
  return wav;
}

quint16 UnusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();  // closed again when `probe` goes
}

ClipServer::ClipServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

bool ClipServer::Listen() {
  return server_.listen(QHostAddress::LocalHost, 0);
}

void ClipServer::Serve(const QString& path, const QByteArray& body,
                       const QByteArray& content_type) {
  resources_.insert(path, Resource{body, content_type});
}

QUrl ClipServer::Url(const QString& path) const {
  // The path is filled in last, so a percent escape in it is not taken for a place marker.
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void ClipServer::Answer(QTcpSocket* socket) {
  // A request can arrive in pieces; the socket's property keeps what came before until the blank
  // line ends the header.
  QByteArray request = socket->property("request").toByteArray() + socket->readAll();
  if (!request.contains("\r\n\r\n")) {
    if (request.size() > kMaxRequestBytes) {
      socket->abort();
    } else {
      socket->setProperty("request", request);
    }
    return;
  }
  socket->setProperty("request", QByteArray());

  const QList<QByteArray> request_line = request.left(request.indexOf("\r\n")).split(' ');
  const QString path = request_line.size() >= 2 ? QString::fromLatin1(request_line[1]) : QString();
  const auto found = resources_.constFind(path);

  QByteArray head;
  QByteArray body;
  if (found == resources_.cend()) {
    body = "not found";
    head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
  } else {
    const QByteArray& whole = found->body;
    static const QRegularExpression kRange(QStringLiteral("\r\nRange: *bytes=(\\d+)-(\\d*)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch range = kRange.match(QString::fromLatin1(request));
    qsizetype first = 0;
    qsizetype last = whole.size() - 1;
    // With a 100-byte body, "bytes=40-" leaves last at 99 and sends 60 bytes, "bytes=40-500" is
    // cut to the same, and "bytes=100-" starts past the end and gets 416.
    if (range.hasMatch()) {
      first = range.captured(1).toLongLong();
      if (!range.captured(2).isEmpty()) {
        last = qMin(last, static_cast<qsizetype>(range.captured(2).toLongLong()));
      }
    }
    if (first > last) {
      head = QByteArray("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */") +
             QByteArray::number(whole.size()) + "\r\n";
    } else {
      body = whole.mid(first, last - first + 1);
      head = range.hasMatch()
                 ? QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes ") +
                       QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                       QByteArray::number(whole.size()) + "\r\n"
                 : QByteArray("HTTP/1.1 200 OK\r\n");
      head += "Accept-Ranges: bytes\r\nContent-Type: " + found->content_type + "\r\n";
    }
  }
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  socket->write(head);
  // HEAD gets the same header, Content-Length included, but no body.
  if (!request_line.isEmpty() && request_line[0] != "HEAD") {
    socket->write(body);
  }
  // Closes only after the written bytes have gone out.
  socket->disconnectFromHost();
}
