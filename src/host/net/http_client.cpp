#include "host/net/http_client.h"

#include <string>

#include "host/modules/modules.h"
#include "host/net/http_limits.h"
#include "host/net/http_module.h"
#include "host/text/url_encoding.h"

namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
// Any usable link moves far more than 1 KiB/s, and libcurl averages over the last seconds, so a
// trickle of bytes cannot keep a fetch alive; 30 s still lets a busy service prepare its answer.
constexpr long kLowSpeedBytesPerSecond = 1024;
constexpr std::chrono::seconds kLowSpeedTime{30};
// The largest answer, 10,000 songs, is about 3.6 MB: in 3 minutes that needs 20 KB/s, which even
// a poor mobile link gives, while a server just above the low-speed rate cannot hold a worker for
// hours.
constexpr std::chrono::seconds kDeadline{180};
constexpr std::size_t kMaxBodyBytes = std::size_t{64} * 1024 * 1024;
constexpr long kMaxRedirects = 5;

HttpGetEntry HttpModule() {
  // Loaded on the first fetch, exactly once even when workers race here.
  static const auto entry =
      reinterpret_cast<HttpGetEntry>(ModuleSymbol(kHttpModuleFile, kHttpGetSymbol));
  return entry;
}

}  // namespace

Text HttpGetWithLimits(std::string_view address, const HttpLimits& limits,
                       const std::function<bool()>& abandoned) {
  const HttpGetEntry get = HttpModule();
  if (get == nullptr) return {};
  const std::string url = EncodeAddress(address);
  std::string body;
  const HttpAbandoned ask = [](void* context) {
    return (*static_cast<const std::function<bool()>*>(context))();
  };
  void* context = const_cast<std::function<bool()>*>(&abandoned);
  if (!get(url.c_str(), &limits, &body, abandoned ? ask : nullptr, context)) return {};
  return body;
}

void WarmHttp() {
  // Through the module loader, as HttpModule(): a missing module is reported the same way.
  const auto warm = reinterpret_cast<HttpWarmEntry>(ModuleSymbol(kHttpModuleFile, kHttpWarmSymbol));
  if (warm != nullptr) warm();
}

Text HttpGet(std::string_view address, const std::function<bool()>& abandoned) {
  static constexpr HttpLimits kLimits{kConnectTimeout, kLowSpeedBytesPerSecond, kLowSpeedTime,
                                      kDeadline,       kMaxBodyBytes,           kMaxRedirects};
  return HttpGetWithLimits(address, kLimits, abandoned);
}
