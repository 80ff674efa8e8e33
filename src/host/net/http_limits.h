#pragma once
// The knobs of HttpGet, apart so that tests can run the same code path with short limits.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "host/text/text.h"

struct HttpLimits {
  std::chrono::seconds connect_timeout;
  // A transfer whose average rate stays under low_speed_bytes_per_second for low_speed_time is
  // abandoned; an average, so a server cannot keep it alive with a byte now and then.
  long low_speed_bytes_per_second;
  std::chrono::seconds low_speed_time;
  // The whole fetch, redirects included, ends by then whatever its rate.
  std::chrono::seconds deadline;
  std::size_t max_body_bytes;
  long max_redirects;
};

// HttpGet with the given limits instead of the production ones.
Text HttpGetWithLimits(std::string_view address, const HttpLimits& limits,
                       const std::function<bool()>& abandoned = {});
