#pragma once
// A tiny HTTP server on 127.0.0.1 for the player's tests and benchmarks: it serves the clips it
// is given, with Content-Length and byte ranges unless a clip is served as a plainer host would,
// and 404 for every other path. A clip can be served over a link that a test shapes: held at an
// offset until the test lets it go, broken at an offset, or followed by the server going away.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>
#include <memory>

class QTcpSocket;

// What the server does once a clip's link was dropped.
enum class ClipAfterDrop {
  Serve,   // carries on: a request taking up the transfer is answered
  Refuse,  // goes away: stops listening and closes every other connection
  Reset,   // stays, broken: resets every connection once its request came
};

// How a clip travels. Offsets count bytes of the clip, not of one response, so that a Range
// request taking up a broken transfer meets the same offsets as the transfer it continues.
struct ClipShape {
  // Every response stops sending here until Release(); once released, the clip flows freely.
  // The Holding signal says when a response got there. -1: never held.
  qint64 hold_at = -1;
  // The first response to get here is closed here, after what came before was delivered; later
  // responses pass. Held and dropped at one offset: held first, dropped on Release(). -1: never.
  qint64 drop_at = -1;
  ClipAfterDrop after_drop = ClipAfterDrop::Serve;
  // False: a host that ignores Range, answering every request 200 with the whole clip and no
  // Accept-Ranges.
  bool ranges = true;
  // With `ranges` false: says Accept-Ranges all the same, as a misconfigured host does.
  bool claims_ranges = false;
  // False: a close-delimited HTTP/1.0 answer with no Content-Length; the clip ends when the
  // connection closes, and a partial answer's Content-Range gives no total either.
  bool length_known = true;
};

// One request as it came, for a test to tell a first request from one that takes up a transfer.
struct ClipRequest {
  QByteArray line;          // "GET /clip.wav HTTP/1.1"
  QString path;             // "/clip.wav"
  QByteArray range;         // the Range header's value, empty without one
  qint64 range_first = -1;  // the first byte it asks for; -1 without a Range
};

struct ClipTransfer;

class ClipServer : public QObject {
  Q_OBJECT

 public:
  explicit ClipServer(QObject* parent = nullptr);
  ~ClipServer() override;

  bool Listen();
  void Serve(const QString& path, const QByteArray& body, const QByteArray& content_type,
             const ClipShape& shape = {});
  QUrl Url(const QString& path) const;

  // Lets every held response go on, and every clip flow past its hold from now on.
  void Release();
  bool IsHolding() const;
  bool IsListening() const { return server_.isListening(); }
  QList<ClipRequest> Requests() const { return requests_; }
  // How much of `path`'s body its answers set out to send, all of them together: its size once
  // for a clip fetched once, however many ranges it came in.
  qint64 BytesAnswered(const QString& path) const;

 signals:
  // A response of `path` stopped at the clip's hold offset.
  void Holding(const QString& path);

 private:
  friend struct ClipTransfer;
  struct Resource;

  void Answer(QTcpSocket* socket);
  void Send(ClipTransfer& transfer);
  void Break(ClipAfterDrop after_drop, const QTcpSocket* spared);

  QHash<QString, std::shared_ptr<Resource>> resources_;
  QList<QPointer<ClipTransfer>> held_;
  QList<ClipRequest> requests_;
  bool resetting_ = false;
  // Last, so that it goes first, with its connections, while the rest is still there.
  QTcpServer server_;
};

// A mono PCM 16-bit WAV file holding a sine tone.
QByteArray MakeWav(int seconds, int sample_rate);

// Where the samples of `milliseconds` into a MakeWav() clip start.
qint64 WavOffset(qint64 milliseconds, int sample_rate);

// A loopback port on which nothing listens.
quint16 UnusedPort();
