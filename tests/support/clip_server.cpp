/*
 * Serves registered clips over HTTP from the event loop, one request per connection. Answer
 * gathers a request, writes the head and hangs a ClipTransfer on the socket; Send then moves that
 * transfer forward, called by Answer, by bytesWritten or by Release, and keeps its place in
 * `next`. The hold and drop flags sit in the Resource that a clip's responses share, so what one
 * connection meets changes what a later one gets. Listen has to come before Url, which reads the
 * port the system chose.
 */
#include "support/clip_server.h"

#include <sys/socket.h>

#include <QRegularExpression>
#include <QTcpSocket>
#include <QtEndian>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr qsizetype kMaxRequestBytes = 16 * 1024;
constexpr qint64 kWavHeaderBytes = 44;
constexpr qint64 kWavBytesPerFrame = 2;  // mono, 16-bit
// A shaped clip goes out a chunk at a time, the next only once the socket took the last, so
// that a hold or a drop finds little already queued ahead of it in this process.
constexpr qint64 kChunkBytes = 4096;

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

bool IsShaped(const ClipShape& shape) {
  return shape.hold_at >= 0 || shape.drop_at >= 0;
}

// `range` keeps the header's text, while `range_first` needs a leading number: `bytes=4096-` gives
// 4096, and `bytes=-500` leaves it at -1.
ClipRequest ParseRequest(const QByteArray& request) {
  static const QRegularExpression kRange(QStringLiteral("\r\nRange: *([^\r\n]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kFirst(QStringLiteral("^bytes=(\\d+)-"));
  ClipRequest parsed;
  parsed.line = request.left(request.indexOf("\r\n"));
  const QList<QByteArray> words = parsed.line.split(' ');
  parsed.path = words.size() >= 2 ? QString::fromLatin1(words[1]) : QString();
  const QRegularExpressionMatch range = kRange.match(QString::fromLatin1(request));
  if (range.hasMatch()) {
    parsed.range = range.captured(1).trimmed().toLatin1();
    const QRegularExpressionMatch first = kFirst.match(QString::fromLatin1(parsed.range));
    if (first.hasMatch()) {
      parsed.range_first = first.captured(1).toLongLong();
    }
  }
  return parsed;
}

}  // namespace

QByteArray MakeWav(int seconds, int sample_rate) {
  constexpr quint16 kChannels = 1;
  const quint32 frames = static_cast<quint32>(seconds * sample_rate);
  const quint32 data_size = frames * kWavBytesPerFrame;

  QByteArray wav;
  wav.append("RIFF");
  // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36 plus the data. One
  // second at 8000 has 16000 data bytes, so 16036 is written.
  AppendLe32(wav, 36 + data_size);
  wav.append("WAVEfmt ");
  AppendLe32(wav, 16);  // PCM format chunk size
  AppendLe16(wav, 1);   // PCM
  AppendLe16(wav, kChannels);
  AppendLe32(wav, static_cast<quint32>(sample_rate));
  AppendLe32(wav, static_cast<quint32>(sample_rate * kWavBytesPerFrame));
  AppendLe16(wav, kWavBytesPerFrame);
  AppendLe16(wav, 16);
  wav.append("data");
  AppendLe32(wav, data_size);
  for (quint32 i = 0; i < frames; ++i) {
    const double phase = 2.0 * std::numbers::pi * 440.0 * i / sample_rate;
    // Through qint16 first, because converting a negative double straight to an unsigned type can
    // be undefined.
    AppendLe16(wav, static_cast<quint16>(static_cast<qint16>(8000.0 * std::sin(phase))));
  }
  return wav;
}

qint64 WavOffset(qint64 milliseconds, int sample_rate) {
  // The division comes before the bytes per frame, so the offset lands on a whole frame: 1500 ms
  // at 8000 is 12000 frames, and 44 + 24000 = 24044.
  return kWavHeaderBytes + milliseconds * sample_rate / 1000 * kWavBytesPerFrame;
}

quint16 UnusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();  // closed again when `probe` goes
}

// Held by shared pointer, so a response under way keeps its clip when Serve replaces the path; the
// new entry starts with its flags and count cleared.
struct ClipServer::Resource {
  QByteArray body;
  QByteArray content_type;
  ClipShape shape;
  bool released = false;
  bool dropped = false;
  qint64 answered = 0;  // bytes of the body that answers set out to send, in all
};

// The body of one response on its way out, a child of its socket.
struct ClipTransfer : QObject {
  // As the socket's child it is deleted with the socket, which is why held_ keeps QPointers.
  ClipTransfer(QTcpSocket* socket, QString path, std::shared_ptr<ClipServer::Resource> resource,
               qint64 first, qint64 end)
      : QObject(socket),
        socket(socket),
        path(std::move(path)),
        resource(std::move(resource)),
        next(first),
        end(end) {}

  QTcpSocket* socket;
  QString path;
  std::shared_ptr<ClipServer::Resource> resource;
  qint64 next;  // the clip's next byte to send
  qint64 end;   // one past the last byte of the response
  bool held = false;
  bool finished = false;
};

ClipServer::ClipServer(QObject* parent) : QObject(parent) {
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

ClipServer::~ClipServer() = default;

bool ClipServer::Listen() {
  return server_.listen(QHostAddress::LocalHost, 0);
}

void ClipServer::Serve(const QString& path, const QByteArray& body, const QByteArray& content_type,
                       const ClipShape& shape) {
  resources_.insert(path, std::make_shared<Resource>(Resource{body, content_type, shape}));
}

QUrl ClipServer::Url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

// Counted when a response starts, not as bytes leave: a 10000-byte clip dropped at 5000 and taken
// up from there counts 15000. An unknown path gives 0.
qint64 ClipServer::BytesAnswered(const QString& path) const {
  const auto found = resources_.constFind(path);
  return found != resources_.cend() ? (*found)->answered : 0;
}

void ClipServer::Release() {
  // The flags are set before anything is sent, since Send would otherwise stop again at the same
  // offset.
  for (const std::shared_ptr<Resource>& resource : std::as_const(resources_)) {
    resource->released = true;
  }
  const QList<QPointer<ClipTransfer>> held = std::exchange(held_, {});
  for (const QPointer<ClipTransfer>& transfer : held) {
    if (transfer) {
      transfer->held = false;
      Send(*transfer);
    }
  }
}

bool ClipServer::IsHolding() const {
  for (const QPointer<ClipTransfer>& transfer : held_) {
    if (transfer && transfer->held) {
      return true;
    }
  }
  return false;
}

void ClipServer::Answer(QTcpSocket* socket) {
  if (socket->property("answered").toBool()) {
    socket->readAll();  // one request per connection
    return;
  }
  // A request may come in pieces, so what has arrived is kept on the socket until the blank line;
  // more than 16 KiB without one ends the connection.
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
  socket->setProperty("answered", true);

  const ClipRequest parsed = ParseRequest(request);
  requests_.append(parsed);
  // The request is already on record, so Requests() also shows attempts that get reset.
  if (resetting_) {
    // No lingering: the close resets the connection rather than ending it.
    const linger reset{1, 0};
    setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset,
               sizeof reset);
    socket->abort();
    return;
  }
  const auto found = resources_.constFind(parsed.path);

  QByteArray head;
  QByteArray not_found;
  qint64 first = 0;
  qint64 end = 0;
  if (found == resources_.cend()) {
    not_found = "not found";
    head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
  } else {
    const Resource& resource = **found;
    // Only a single range with a first byte counts; `bytes=-500` or a list is answered with the
    // whole clip. Of 1000 bytes, `bytes=900-1999` is cut to 900-999, and `bytes=1000-` gets 416
    // because first exceeds last.
    static const QRegularExpression kRange(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch range = kRange.match(QString::fromLatin1(parsed.range));
    qint64 last = resource.body.size() - 1;
    const bool ranged = resource.shape.ranges && range.hasMatch();
    if (ranged) {
      first = range.captured(1).toLongLong();
      if (!range.captured(2).isEmpty()) {
        last = qMin(last, range.captured(2).toLongLong());
      }
    }
    const QByteArray version = resource.shape.length_known ? "HTTP/1.1 " : "HTTP/1.0 ";
    const QByteArray total =
        resource.shape.length_known ? QByteArray::number(resource.body.size()) : "*";
    if (first > last) {
      head = version + "416 Range Not Satisfiable\r\nContent-Range: bytes */" +
             QByteArray::number(resource.body.size()) + "\r\n";
      first = end = 0;
    } else {
      end = last + 1;
      head = ranged ? version + "206 Partial Content\r\nContent-Range: bytes " +
                          QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + total +
                          "\r\n"
                    : version + "200 OK\r\n";
      if (resource.shape.ranges || resource.shape.claims_ranges) {
        head += "Accept-Ranges: bytes\r\n";
      }
      head += "Content-Type: " + resource.content_type + "\r\n";
    }
  }
  const qint64 length = found == resources_.cend() ? not_found.size() : end - first;
  if (found == resources_.cend() || (*found)->shape.length_known) {
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  socket->write(head);
  // The head is the one a GET would get, length included; leaving here also keeps HEAD out of the
  // answered count.
  if (parsed.line.startsWith("HEAD ")) {
    socket->disconnectFromHost();
    return;
  }
  if (found == resources_.cend()) {
    socket->write(not_found);
    socket->disconnectFromHost();
    return;
  }

  (*found)->answered += end - first;
  auto* transfer = new ClipTransfer(socket, parsed.path, *found, first, end);
  // With the transfer as context, the connection ends when the transfer is deleted, so the
  // captured pointer is not used after that.
  connect(socket, &QTcpSocket::bytesWritten, transfer, [this, transfer] { Send(*transfer); });
  Send(*transfer);
}

// Sends until the transfer is held, dropped, done or has enough queued, and the next call picks up
// at `next`. With 10000 bytes and hold_at 5000, the first chunk is 0-4095, the second is cut to
// 4096-4999, and the pass after that holds.
void ClipServer::Send(ClipTransfer& transfer) {
  Resource& resource = *transfer.resource;
  const ClipShape& shape = resource.shape;
  QTcpSocket* socket = transfer.socket;
  const bool shaped = IsShaped(shape);
  while (!transfer.held && !transfer.finished) {
    // Compared for equality, so a response that starts beyond the offset is not held, while one
    // that ends right at it is held before it closes. An offset of -1 never matches.
    if (!resource.released && transfer.next == shape.hold_at) {
      transfer.held = true;
      held_.append(&transfer);
      // Emitted with the transfer already marked and listed, because a slot may call Release
      // directly, which runs Send on this same transfer before the signal returns.
      emit Holding(transfer.path);
      return;
    }
    if (!resource.dropped && transfer.next == shape.drop_at) {
      resource.dropped = true;
      transfer.finished = true;
      // Broken before the client can see the end and try again.
      Break(shape.after_drop, socket);
      socket->disconnectFromHost();  // delivers what was written, then closes
      return;
    }
    if (transfer.next >= transfer.end) {
      transfer.finished = true;
      socket->disconnectFromHost();
      return;
    }
    if (shaped && socket->bytesToWrite() >= kChunkBytes) {
      return;  // bytesWritten calls again
    }
    qint64 limit = shaped ? qMin(transfer.end, transfer.next + kChunkBytes) : transfer.end;
    if (!resource.released && shape.hold_at > transfer.next) {
      limit = qMin(limit, shape.hold_at);
    }
    if (!resource.dropped && shape.drop_at > transfer.next) {
      limit = qMin(limit, shape.drop_at);
    }
    const qint64 from = std::exchange(transfer.next, limit);
    socket->write(resource.body.constData() + from, limit - from);
  }
}

// Reset only sets a flag that Answer reads, so responses already under way carry on. Refuse has to
// abort the sockets itself, as closing the listener leaves accepted connections open; `spared` is
// the dropped one, which still has queued bytes to deliver.
void ClipServer::Break(ClipAfterDrop after_drop, const QTcpSocket* spared) {
  if (after_drop == ClipAfterDrop::Reset) {
    resetting_ = true;
  } else if (after_drop == ClipAfterDrop::Refuse) {
    server_.close();
    for (QTcpSocket* socket : server_.findChildren<QTcpSocket*>()) {
      if (socket != spared) {
        socket->abort();
      }
    }
  }
}
