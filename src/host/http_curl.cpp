// The HTTP module: libcurl's easy interface, one handle per request on the calling worker.
// Loaded by the host on the first fetch, so that start-up does not resolve libcurl and its
// dozens of libraries.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <type_traits>

#include "host/http_module.h"

namespace {

// Anything else (file:, ftp:, dict:, ...) could reach outside the two web services.
constexpr const char* kProtocols = "http,https";

bool CurlReady() {
  // Function-local static: initialised exactly once even when workers race here.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Sink {
  std::string* body;
  std::size_t cap;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Returning a short count makes curl abort the transfer.
  if (n > sink->cap - sink->body->size()) return 0;
  sink->body->append(data, n);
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
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.stall_bytes_per_second) ==
             CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds(limits.stall_time)) == CURLE_OK &&
         // Refuses early when the announced length is already too long.
         curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                          static_cast<curl_off_t>(limits.max_body_bytes)) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect) == CURLE_OK &&
         curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink) == CURLE_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool qz_http_get(const char* url,
                                                                   const HttpLimits* limits,
                                                                   std::string* body) {
  static_assert(std::is_same_v<decltype(&qz_http_get), HttpGetEntry>);
  if (!CurlReady()) return false;
  const Handle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return false;
  Sink sink{body, limits->max_body_bytes};
  if (!Configure(curl.get(), url, *limits, &sink)) return false;
  // With FAILONERROR a status of 400 or more is an error too, whatever body it carries.
  return curl_easy_perform(curl.get()) == CURLE_OK;
}
