// The HTTP module: libcurl's easy interface, one handle per request on the calling worker.
// Loaded by the host on the first fetch, so that start-up does not resolve libcurl and its
// dozens of libraries.

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>

#include "host/net/http_module.h"

namespace {

// Anything else (file:, ftp:, dict:, ...) could reach outside the two web services.
constexpr const char* kProtocols = "http,https";

bool CurlReady() {
  // Function-local static: initialised exactly once even when workers race here.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Sink {
  CURL* curl;
  std::string* body;
  std::size_t cap;
};

// Room for `needed` bytes. Left to itself std::string doubles to about twice the cap near it;
// here the announced length is reserved at once when there is one, else the capacity steps
// through cap / 2^k, so it ends at the cap and the last regrowth copies at most half of it.
std::size_t Capacity(const Sink& sink, std::size_t needed) {
  curl_off_t announced = -1;
  if (curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
      announced >= 0 && static_cast<std::size_t>(announced) >= needed &&
      static_cast<std::size_t>(announced) <= sink.cap) {
    return static_cast<std::size_t>(announced);
  }
  // No step below one full write from curl, so that small answers do not regrow at every write.
  std::size_t capacity = sink.cap;
  while (capacity / 2 >= needed && capacity / 2 >= CURL_MAX_WRITE_SIZE) capacity /= 2;
  return capacity;
}

// reserve() on a string that has grown may round up to twice its old capacity; on a fresh one
// it allocates what is asked.
void Regrow(std::string& body, std::size_t capacity) {
  std::string grown;
  grown.reserve(capacity);
  grown.append(body);
  body.swap(grown);
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::string& body = *sink->body;
  const size_t n = size * count;
  // Returning a short count makes curl abort the transfer.
  if (n > sink->cap - body.size()) return 0;
  if (n > body.capacity() - body.size()) Regrow(body, Capacity(*sink, body.size() + n));
  body.append(data, n);
  return n;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

bool Configure(CURL* curl, const char* url, const HttpLimits& limits, Sink* sink) {
  const auto seconds = [](std::chrono::seconds s) { return static_cast<long>(s.count()); };
  return curl_easy_setopt(curl, CURLOPT_URL, url) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects) == CURLE_OK &&
         // Signals cannot interrupt a resolve on a worker thread.
         curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, seconds(limits.connect_timeout)) ==
             CURLE_OK &&
         // libcurl compares its rate averaged over the last few seconds, so sparse bytes stay slow.
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes_per_second) ==
             CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds(limits.low_speed_time)) ==
             CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_TIMEOUT, seconds(limits.deadline)) == CURLE_OK &&
         // Refuses early when the announced length is already too long.
         curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(limits.max_body_bytes)) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink) == CURLE_OK;
}

struct Asker {
  HttpAbandoned abandoned;
  void* context;
};

// libcurl calls this often while data flows and about once a second while it waits; a non-zero
// return aborts the transfer.
int AskAbandoned(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* asker = static_cast<const Asker*>(user);
  return asker->abandoned(asker->context) ? 1 : 0;
}

bool AskWhileFetching(CURL* curl, Asker* asker) {
  return curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AskAbandoned) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_XFERINFODATA, asker) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void qz_http_warm() {
  static_assert(std::is_same_v<decltype(&qz_http_warm), HttpWarmEntry>);
  CurlReady();
}

extern "C" __attribute__((visibility("default"))) bool qz_http_get(const char* url,
                                                                   const HttpLimits* limits,
                                                                   std::string* body,
                                                                   HttpAbandoned abandoned,
                                                                   void* context) {
  static_assert(std::is_same_v<decltype(&qz_http_get), HttpGetEntry>);
  if (!CurlReady()) return false;
  const Handle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return false;
  Sink sink{curl.get(), body, limits->max_body_bytes};
  if (!Configure(curl.get(), url, *limits, &sink)) return false;
  Asker asker{abandoned, context};
  if (abandoned != nullptr && !AskWhileFetching(curl.get(), &asker)) return false;
  // With FAILONERROR a status of 400 or more is an error too, whatever body it carries.
  return curl_easy_perform(curl.get()) == CURLE_OK;
}
