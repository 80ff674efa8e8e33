#pragma once
// Tests serve on loopback and must reach it directly, whatever proxy the caller's environment
// names: libcurl and GStreamer's HTTP source would otherwise go through it.

#include <cstdlib>

inline void UnsetProxyVariables() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
}
