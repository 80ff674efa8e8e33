/*
 * Tests the HTTP client over real loopback sockets, with LocalServer scripting the answers and
 * IdlePort standing for a port that refuses or stays silent. Most tests fetch through Get under
 * kTestLimits and compare the text returned; many also check the request heads the server
 * recorded. Failures of every kind tested here show up as the empty text, so the tests add other
 * evidence, such as the number of requests or whether a port was reached, to tell the causes
 * apart.
 */
#include "host/net/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/net/http_limits.h"
#include "local_server.h"
#include "support/proxy_variables.h"

namespace {

using namespace std::chrono_literals;

// Short enough that a stall ends a test quickly; the body cap small enough to cross cheaply. The
// deadline is far beyond any answer here except those made to outlast a deadline of their own.
constexpr HttpLimits kTestLimits{5s, 1024, 2s, 60s, 1024, 5};

Text Get(const std::string& address) {
  return HttpGetWithLimits(address, kTestLimits);
}

// Every byte value in turn: zero, controls, CR/LF and the GBK lead and trail bytes 0x81-0xFE.
std::string CyclicBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // The values wrap after 255, so a 300-byte body holds each one at least once, and its zero bytes
  // expose any code that stops at a terminator.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

// Without a CRLF, find gives npos and the whole head comes back.
std::string FirstLine(const std::string& head) {
  return head.substr(0, head.find("\r\n"));
}

// The tests expect to reach their loopback servers directly, so proxy settings are cleared first.
// TearDown removes the variable that the proxy test sets, even when an ASSERT ended that test
// early.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { UnsetProxyVariables(); }
  void TearDown() override { unsetenv("http_proxy"); }
};

// The ways an answer marks the end of its body: a size given beforehand, the closing of the
// connection, or a final empty chunk. Only the first tells the client the size before the body
// arrives.
enum class Framing { ContentLength, CloseDelimited, Chunked };

Reply Framed(Framing framing, const std::string& body) {
  switch (framing) {
    case Framing::ContentLength:
      return {Response(200, body)};
    case Framing::CloseDelimited:
      return {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body};
    case Framing::Chunked: {
      char size[32];
      // Chunk sizes are written in hexadecimal: a body of 300 bytes is announced as "12c". The
      // whole body forms one chunk, and the zero-sized chunk after it ends the answer.
      std::snprintf(size, sizeof size, "%zx", body.size());
      return {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
              std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n"};
    }
  }
  return {};
}

TEST_F(HttpClientTest, ReturnsTheBodyBytesUpToTheCapAndNothingBeyondIt) {
  struct Case {
    Framing framing;
    std::size_t size;
  };
  // The cap is 1024, so the sizes are 300, 1024 and 1025. One byte too many must give the empty
  // text, not a body cut to 1024 bytes, whichever framing carries it.
  const std::size_t cap = kTestLimits.max_body_bytes;
  for (const Case& c : std::vector<Case>{{Framing::ContentLength, 300},
                                         {Framing::CloseDelimited, 300},
                                         {Framing::Chunked, 300},
                                         {Framing::ContentLength, cap},
                                         {Framing::CloseDelimited, cap},
                                         {Framing::Chunked, cap},
                                         {Framing::ContentLength, cap + 1},
                                         {Framing::CloseDelimited, cap + 1},
                                         {Framing::Chunked, cap + 1}}) {
    SCOPED_TRACE(testing::Message()
                 << "framing " << static_cast<int>(c.framing) << ", " << c.size << " bytes");
    const std::string body = CyclicBytes(c.size);
    LocalServer server([&](const std::string&) { return Framed(c.framing, body); });
    EXPECT_EQ(Get(server.Url("/")), c.size <= cap ? body : "");
  }
}

TEST_F(HttpClientTest, AnErrorStatusGivesTheEmptyTextEvenWithABody) {
  for (const int status : {400, 404, 500, 503}) {
    SCOPED_TRACE(status);
    LocalServer server([&](const std::string&) { return Reply{Response(status, "not here")}; });
    EXPECT_EQ(Get(server.Url("/")), "");
    // A single request shows that the client does not retry after an error status.
    EXPECT_EQ(server.RequestHeads().size(), 1U);
  }
}

TEST_F(HttpClientTest, SendsTheAddressEncodedAndNoHeadersOfItsOwn) {
  LocalServer server([](const std::string&) { return Reply{Response(200, "ok")}; });
  // The space, the two high bytes and the bar get escaped, while the "%41" already in the address
  // stays as it is instead of becoming "%2541". Comparing the whole head also catches any
  // additional header.
  EXPECT_EQ(Get(server.Url("/fcg?UIN=1 2&x=\xC4\xE3&p=%41|")), "ok");
  ASSERT_EQ(server.RequestHeads().size(), 1U);
  EXPECT_EQ(server.RequestHeads()[0],
            "GET /fcg?UIN=1%202&x=%C4%E3&p=%41%7C HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) +
                "\r\n"
                "Accept: */*\r\n\r\n");
}

TEST_F(HttpClientTest, FollowsRedirectsUpToTheLimit) {
  // Any path other than /final and /start is redirected to /loop, so /loop redirects to itself
  // without end.
  LocalServer server([](const std::string& line) {
    if (line == "GET /final HTTP/1.1") return Reply{Response(200, "arrived")};
    if (line == "GET /start HTTP/1.1") return Reply{Response(302, "", "Location: /final\r\n")};
    return Reply{Response(302, "", "Location: /loop\r\n")};
  });
  EXPECT_EQ(Get(server.Url("/start")), "arrived");
  EXPECT_EQ(FirstLine(server.RequestHeads().back()), "GET /final HTTP/1.1");

  // The server still holds the heads of /start and /final from the first fetch, hence the 2U in
  // the count below. The sixth redirect is received but not followed.
  EXPECT_EQ(Get(server.Url("/loop")), "");
  // The first request, the five redirects followed, and one redirect too many.
  EXPECT_EQ(server.RequestHeads().size(), 2U + 1U + 5U);
}

TEST_F(HttpClientTest, RefusesSchemesOtherThanHttpAndHttps) {
  const std::string path = testing::TempDir() + "http_client_test_file.txt";
  // The file really exists, so an empty result cannot come from a missing file. The temporary
  // stream closes at the end of the statement, which writes the text out before the fetch.
  std::ofstream(path) << "local file";
  // The port listens, so that even an attempt to connect would leave a trace for WasConnected.
  IdlePort ftp(IdlePort::Mode::AcceptSilently);
  const std::string ftp_address = "ftp://127.0.0.1:" + std::to_string(ftp.port()) + "/x";
  LocalServer redirecting([&](const std::string&) {
    return Reply{Response(302, "", "Location: " + ftp_address + "\r\n")};
  });

  EXPECT_EQ(Get("file://" + path), "");
  EXPECT_EQ(Get(ftp_address), "");
  EXPECT_EQ(Get(redirecting.Url("/")), "");
  // The redirecting server was asked once, so the refusal concerned the redirect's target and not
  // the first address.
  EXPECT_EQ(redirecting.RequestHeads().size(), 1U);
  EXPECT_FALSE(ftp.WasConnected());
  std::remove(path.c_str());
}

TEST_F(HttpClientTest, AFailedConnectionGivesTheEmptyText) {
  IdlePort refusing(IdlePort::Mode::Refuse);
  EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(refusing.port()) + "/"), "");
  // The .invalid domain is reserved and does not resolve, so this fails at name lookup rather than
  // at connecting.
  EXPECT_EQ(Get("http://host.invalid/"), "");

  LocalServer resetting([](const std::string&) {
    // Without a Content-Length, these seven body bytes could pass for a complete answer. Only the
    // reset shows that the body was cut off, and the part received must be dropped.
    return Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\npart of", Reply::End::Reset};
  });
  EXPECT_EQ(Get(resetting.Url("/")), "");
}

TEST_F(HttpClientTest, AStalledAnswerGivesTheEmptyText) {
  IdlePort silent(IdlePort::Mode::AcceptSilently);
  EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(silent.port()) + "/"), "");
  // The kernel completes the connection although nobody accepts it, so the fetch got past
  // connecting and then stalled waiting for an answer.
  EXPECT_TRUE(silent.WasConnected());

  LocalServer stalling([](const std::string&) {
    // Here the stall comes after the status and part of the body, so a successful start must not
    // let the partial text through.
    return Reply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\npart of", Reply::End::Hold};
  });
  EXPECT_EQ(Get(stalling.Url("/")), "");
}

TEST_F(HttpClientTest, ADripOrAnEndlessAnswerGivesTheEmptyTextAndAFastOneArrivesWhole) {
  struct Case {
    const char* what;
    Framing framing;
    std::size_t size;
    std::size_t piece_bytes;
    std::chrono::milliseconds pause;
    std::chrono::seconds deadline;
    bool whole;
  };
  constexpr std::size_t kCap = 64 * 1024;
  // Every pace is far from the limit it meets. The drip, 5 bytes a second against 1 KiB/s, would
  // end within its deadline, so only the low-speed rule can cut it; the endless answer, about
  // 10 KiB/s, would take 5 s against a deadline of 1 s; the fast ones move about 400 KB/s.
  for (const Case& c : std::vector<Case>{
           {"drip", Framing::ContentLength, 150, 1, 200ms, kTestLimits.deadline, false},
           {"past the deadline", Framing::ContentLength, 50 * 1024, 1024, 100ms, 1s, false},
           {"fast, length announced", Framing::ContentLength, kCap, 4000, 10ms,
            kTestLimits.deadline, true},
           {"fast, chunked", Framing::Chunked, kCap, 4000, 10ms, kTestLimits.deadline, true},
       }) {
    SCOPED_TRACE(c.what);
    const std::string body = CyclicBytes(c.size);
    Reply reply = Framed(c.framing, body);
    // The pieces apply to everything after the head, so in the chunked case they also cut across
    // the chunk's size line and end marker. The drip sends 150 pieces 200 ms apart, about 30 s in
    // all.
    reply.piece_bytes = c.piece_bytes;
    reply.pause = c.pause;
    LocalServer server([&](const std::string&) { return reply; });
    HttpLimits limits = kTestLimits;
    // The raised cap leaves room for the 50 KiB answer, so the body size cannot be the reason it
    // is rejected.
    limits.max_body_bytes = kCap;
    limits.deadline = c.deadline;

    const Text answer = HttpGetWithLimits(server.Url("/"), limits);
    // Not EXPECT_EQ: a failure would print up to 64 KiB of bytes.
    EXPECT_TRUE(answer == (c.whole ? body : "")) << answer.size() << " bytes arrived";
    // Arriving piece by piece, the body makes its buffer grow, but never past the cap.
    EXPECT_LE(answer.capacity(), kCap);
  }
}

TEST_F(HttpClientTest, WorkersFetchAtTheSameTime) {
  LocalServer server(
      [](const std::string& line) { return Reply{Response(200, "answer to " + line)}; });
  const std::vector<std::string> targets{"/a", "/b", "/c", "/d"};
  // Sized before the threads start, so each worker writes its own element without a lock and no
  // element moves.
  std::vector<Text> answers(targets.size());
  std::vector<std::thread> workers;
  workers.reserve(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    workers.emplace_back([&, i] { answers[i] = Get(server.Url(targets[i])); });
  }
  // The answers may be read only once every worker has finished writing. Each one repeats its
  // request line, so mixed-up answers would show.
  for (std::thread& worker : workers) worker.join();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(answers[i], "answer to GET " + targets[i] + " HTTP/1.1");
  }
}

TEST_F(HttpClientTest, GoesThroughTheProxyNamedByHttpProxy) {
  LocalServer proxy([](const std::string&) { return Reply{Response(200, "from the proxy")}; });
  setenv("http_proxy", proxy.Url("").c_str(), 1);
  // The host name cannot be resolved, so an answer can only come by way of the proxy.
  EXPECT_EQ(HttpGet("http://qzone.invalid/fcg?UIN=1 2"), "from the proxy");
  ASSERT_EQ(proxy.RequestHeads().size(), 1U);
  // A proxy is sent the full address in the request line, not just the path, and the space is
  // still escaped.
  EXPECT_EQ(FirstLine(proxy.RequestHeads()[0]), "GET http://qzone.invalid/fcg?UIN=1%202 HTTP/1.1");
}

}  // namespace

// Starts a fetch in its own thread against a server that sends nothing, then has the callback
// report that the fetch is given up. The flag is set only after the server has recorded the
// request, so the fetch is already under way by then.
TEST_F(HttpClientTest, AFetchGivenUpEndsAtOnceWhateverTheServerDoes) {
  // Limits far beyond the test, so that only giving up can end the silent server's fetch.
  constexpr HttpLimits kPatient{60s, 1, 600s, 600s, 1024, 5};
  LocalServer silent([](const std::string&) { return Reply{"", Reply::End::Hold}; });
  // Both atomics are shared by the test's thread and the fetching thread; body needs no such care
  // because it is read only after the join.
  std::atomic<bool> abandoned = false;
  std::atomic<int> asked = 0;
  Text body = "unset";
  std::thread fetch([&] {
    body = HttpGetWithLimits(silent.Url("/list"), kPatient, [&] {
      ++asked;
      return abandoned.load();
    });
  });
  while (silent.RequestHeads().empty()) std::this_thread::yield();
  abandoned = true;
  fetch.join();  // without giving up it would wait ten minutes
  // The text began as "unset", so finding it empty shows that the fetch returned and assigned its
  // result.
  EXPECT_EQ(body, "");
  EXPECT_GT(asked.load(), 0);

  // Asked and never given up, a fetch arrives whole.
  LocalServer answering([](const std::string&) { return Reply{Response(200, "whole")}; });
  EXPECT_EQ(HttpGetWithLimits(answering.Url("/"), kPatient, [] { return false; }), "whole");
}
