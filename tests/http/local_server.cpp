/*
 * Implements the loopback endpoints with plain POSIX sockets. LocalServer runs one thread that
 * accepts a connection, reads and records the request head, asks the callback for a Reply, sends
 * it and ends the connection as the Reply says, before accepting the next. Its waits for a
 * connection, for incoming data and between pieces also watch a stop pipe, through which the
 * destructor ends the thread. The recorded heads are shared with the test's thread under a mutex.
 */
#include "local_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

// Tested before each read of up to 4096 bytes, so a head can run somewhat past this size before it
// is given up.
constexpr std::size_t kMaxHead = std::size_t{64} * 1024;

// A socket bound to 127.0.0.1 on a port the kernel picks; returns the socket and its port.
std::pair<int, int> BindLoopback() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Binding to port 0 lets the kernel choose, and getsockname then reads back the port it chose.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  return {fd, ntohs(address.sin_port)};
}

// False once the client has gone away; there is nothing left to show it.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send to a closed connection return an error; otherwise SIGPIPE would
    // end the whole test process. One send may take only part of the bytes, so the loop goes on
    // with the rest.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace

// extra_headers goes in as given, so each header in it must bring its own CRLF, as in "Location:
// /final\r\n".
std::string Response(int status, std::string_view body, std::string_view extra_headers) {
  std::string response = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  response += "Connection: close\r\n";
  response += extra_headers;
  response += "\r\n";
  response += body;
  return response;
}

LocalServer::LocalServer(Answer answer) : answer_(std::move(answer)) {
  std::tie(listener_, port_) = BindLoopback();
  if (listen(listener_, 16) != 0 || pipe2(stop_pipe_, O_CLOEXEC) != 0) {
    close(listener_);
    throw std::runtime_error("listen failed");
  }
  // Started last, because Serve uses the listener and the stop pipe at once.
  thread_ = std::thread([this] { Serve(); });
}

LocalServer::~LocalServer() {
  // The pipe stays readable once written, which every poll below watches.
  const char stop = 's';
  [[maybe_unused]] const ssize_t written = write(stop_pipe_[1], &stop, 1);
  // The join comes before the closes: the thread may still be polling these descriptors until it
  // has seen the stop byte.
  thread_.join();
  close(listener_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::string LocalServer::Url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<std::string> LocalServer::RequestHeads() const {
  // Returns a copy made under the lock, so a test can call this repeatedly while the server's
  // thread is adding heads.
  const std::lock_guard lock(mutex_);
  return heads_;
}

void LocalServer::Serve() {
  for (;;) {
    std::array<pollfd, 2> watched{{{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}}};
    // An interrupted poll leaves both revents at zero, so the checks below fall through to another
    // round.
    if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ServeConnection(connection);
  }
}

void LocalServer::ServeConnection(int connection) {
  std::string head;
  if (!ReadHead(connection, head)) {
    close(connection);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    // Recorded before the answer goes out, so a client that has its answer finds its head here,
    // and a test can wait for a request whose reply is held. The lock ends with this block and
    // does not cover a slow reply.
    heads_.push_back(head);
  }
  // The callback runs on the server's thread, so whatever it captures by reference must outlive
  // the server.
  const Reply reply = answer_(head.substr(0, head.find("\r\n")));
  Send(connection, reply);
  switch (reply.end) {
    case Reply::End::Close:
      // Closing only the sending side shows the client the end of the stream. The socket is then
      // kept until the client closes, since closing it with unread data could cause a reset and
      // lose bytes still on their way.
      shutdown(connection, SHUT_WR);
      WaitForPeerOrStop(connection);
      break;
    case Reply::End::Reset: {
      // Lingering switched on with a time of zero makes the close below send a reset instead of an
      // orderly end.
      const linger abortive{1, 0};
      setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      break;
    }
    case Reply::End::Hold:
      WaitForPeerOrStop(connection);
      break;
  }
  close(connection);
}

void LocalServer::Send(int connection, const Reply& reply) const {
  std::string_view rest = reply.bytes;
  if (reply.piece_bytes == 0) {
    SendAll(connection, rest);
    return;
  }
  const std::size_t head_end = rest.find("\r\n\r\n");
  // The head goes out in one go, and 4 is the length of the blank-line marker. If there is none,
  // the head size is 0 and everything is sent in pieces.
  const std::size_t head_size = head_end == std::string_view::npos ? 0 : head_end + 4;
  if (!SendAll(connection, rest.substr(0, head_size))) return;
  rest.remove_prefix(head_size);
  while (!rest.empty()) {
    // Waiting on the stop pipe, so that a test never outlasts its own drip.
    pollfd stop{stop_pipe_[0], POLLIN, 0};
    // The poll serves as the pause: 0 means the time passed without a stop and the next piece is
    // due. A signal restarts the full pause.
    const int ready = poll(&stop, 1, static_cast<int>(reply.pause.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 0) return;
    const std::size_t piece = std::min(reply.piece_bytes, rest.size());
    if (!SendAll(connection, rest.substr(0, piece))) return;
    rest.remove_prefix(piece);
  }
}

bool LocalServer::ReadHead(int connection, std::string& head) const {
  // Searches all the bytes gathered so far, so a blank line split between two reads is still
  // found.
  while (head.find("\r\n\r\n") == std::string::npos) {
    std::array<pollfd, 2> watched{{{connection, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}}};
    if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return false;
    if (watched[1].revents != 0 || head.size() > kMaxHead) return false;
    std::array<char, 4096> buffer{};
    const ssize_t got = recv(connection, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    head.append(buffer.data(), static_cast<std::size_t>(got));
  }
  return true;
}

void LocalServer::WaitForPeerOrStop(int connection) const {
  for (;;) {
    std::array<pollfd, 2> watched{{{connection, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}}};
    if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
    if (watched[1].revents != 0) return;
    if (watched[0].revents == 0) continue;
    // Whatever the client still sends is read and thrown away; a result of 0 means it has closed
    // its side.
    std::array<char, 4096> buffer{};
    const ssize_t got = recv(connection, buffer.data(), buffer.size(), 0);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
  }
}

IdlePort::IdlePort(Mode mode) {
  std::tie(socket_, port_) = BindLoopback();
  // Non-blocking, so that WasConnected can look into the queue without waiting.
  if (mode == Mode::AcceptSilently &&
      (listen(socket_, 16) != 0 || fcntl(socket_, F_SETFL, O_NONBLOCK) != 0)) {
    close(socket_);
    throw std::runtime_error("listen failed");
  }
}

IdlePort::~IdlePort() {
  close(socket_);
}

bool IdlePort::WasConnected() const {
  // Takes one waiting connection off the queue, so each arrival is reported once. With the queue
  // empty, the non-blocking accept fails at once and the answer is false.
  const int connection = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return false;
  close(connection);
  return true;
}
