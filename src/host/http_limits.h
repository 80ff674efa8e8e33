#pragma once
// The knobs of HttpGet, apart so that tests can run the same code path with short limits.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "host/text.h"

struct HttpLimits {
  std::chrono::seconds connect_timeout;
  // A transfer slower than stall_bytes_per_second for stall_time counts as stalled.
  long stall_bytes_per_second;
  std::chrono::seconds stall_time;
  std::size_t max_body_bytes;
  long max_redirects;
};

// HttpGet with the given limits instead of the production ones.
Text HttpGetWithLimits(std::string_view address, const HttpLimits& limits);
