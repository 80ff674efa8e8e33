#include "host/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <utility>

#include "host/http_limits.h"
#include "host/url_encoding.h"

namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr long kStallBytesPerSecond = 1;
constexpr std::chrono::seconds kStallTime{20};
constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;
constexpr long kMaxRedirects = 5;

// Anything else (file:, ftp:, dict:, ...) could reach outside the two web services.
constexpr const char* kProtocols = "http,https";

bool CurlReady() {
  // Function-local static: initialised exactly once even when workers race here.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

struct Sink {
  Text body;
  std::size_t cap;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Returning a short count makes curl abort the transfer.
  if (n > sink->cap - sink->body.size()) return 0;
  sink->body.append(data, n);
  return n;
}

using Handle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

bool Configure(CURL* curl, const std::string& url, const HttpLimits& limits, Sink* sink) {
  const auto seconds = [](std::chrono::seconds s) { return static_cast<long>(s.count()); };
  return curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK &&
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

Text HttpGetWithLimits(std::string_view address, const HttpLimits& limits) {
  if (!CurlReady()) return {};
  const Handle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return {};
  const std::string url = EncodeAddress(address);
  Sink sink{{}, limits.max_body_bytes};
  if (!Configure(curl.get(), url, limits, &sink)) return {};
  // With FAILONERROR a status of 400 or more is an error too, whatever body it carries.
  if (curl_easy_perform(curl.get()) != CURLE_OK) return {};
  return std::move(sink.body);
}

Text HttpGet(std::string_view address) {
  static constexpr HttpLimits kLimits{kConnectTimeout, kStallBytesPerSecond, kStallTime,
                                      kMaxBodyBytes, kMaxRedirects};
  return HttpGetWithLimits(address, kLimits);
}
