#pragma once
// Loopback TCP endpoints for the HTTP client tests: a server that answers each request from a
// callback, and a port that never answers at all.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// What the server writes for one request, and how it then ends the connection.
struct Reply {
  enum class End {
    Close,  // orderly close: the client sees the end of the stream
    Reset,  // abortive close: the client sees a connection reset
    Hold,   // stays silent until the client gives up
  };
  std::string bytes;
  End end = End::Close;
  // When set, what follows the head goes out piece_bytes at a time, each after `pause`: a slow or
  // dripping server.
  std::size_t piece_bytes = 0;
  std::chrono::milliseconds pause{0};
};

// An HTTP/1.1 answer with a Content-Length.
std::string Response(int status, std::string_view body, std::string_view extra_headers = "");

// Serves connections one after another on 127.0.0.1 from its own thread.
class LocalServer {
 public:
  using Answer = std::function<Reply(const std::string& request_line)>;

  explicit LocalServer(Answer answer);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string Url(std::string_view target) const;
  // Each request's head as received, up to and including the blank line.
  std::vector<std::string> RequestHeads() const;

 private:
  void Serve();
  void ServeConnection(int connection);
  bool ReadHead(int connection, std::string& head) const;
  void Send(int connection, const Reply& reply) const;
  void WaitForPeerOrStop(int connection) const;

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  int stop_pipe_[2] = {-1, -1};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// A port on 127.0.0.1 that never answers. Refusing, it is bound but not listening, so connecting
// fails at once; accepting, it listens but never accepts, so connections wait in its queue.
class IdlePort {
 public:
  enum class Mode { Refuse, AcceptSilently };

  explicit IdlePort(Mode mode);
  ~IdlePort();
  IdlePort(const IdlePort&) = delete;
  IdlePort& operator=(const IdlePort&) = delete;

  int port() const { return port_; }
  // Whether a connection has arrived (it stays queued even after the client closed it).
  bool WasConnected() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};
