/*
 * Fetches an address through a function looked up in a separately loaded module; a failure comes
 * back as an empty text, just like an empty body.
 */
#include "host/http_client.h"

#include <string>

#include "host/http_limits.h"
#include "host/http_module.h"
#include "host/modules.h"
#include "host/url_encoding.h"

namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
// Total time has no limit of its own: a slow transfer that keeps above this rate goes on.
constexpr long kStallBytesPerSecond = 1;
constexpr std::chrono::seconds kStallTime{20};
constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;
constexpr long kMaxRedirects = 5;

// A null from a failed lookup is kept too, so later fetches don't retry it.
HttpGetEntry HttpModule() {
  // Loaded on the first fetch, exactly once even when workers race here.
  static const auto entry =
      reinterpret_cast<HttpGetEntry>(ModuleSymbol(kHttpModuleFile, kHttpGetSymbol));
  return entry;
}

}  // namespace

Text HttpGetWithLimits(std::string_view address, const HttpLimits& limits) {
  const HttpGetEntry get = HttpModule();
  if (get == nullptr) return {};
  const std::string url = EncodeAddress(address);
  std::string body;
  // On failure the body may hold part of the answer, so it is dropped.
  if (!get(url.c_str(), &limits, &body)) return {};
  return body;
}

Text HttpGet(std::string_view address) {
  static constexpr HttpLimits kLimits{kConnectTimeout, kStallBytesPerSecond, kStallTime,
                                      kMaxBodyBytes, kMaxRedirects};
  return HttpGetWithLimits(address, kLimits);
}
