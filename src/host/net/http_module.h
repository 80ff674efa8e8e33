#pragma once
// The entry point of the HTTP module (libqz_http.so), which alone links libcurl.

#include <string>

#include "host/net/http_limits.h"

inline constexpr const char* kHttpModuleFile = "libqz_http.so";
inline constexpr const char* kHttpGetSymbol = "qz_http_get";
inline constexpr const char* kHttpWarmSymbol = "qz_http_warm";

// Asked now and then during a fetch (about once a second at least, whatever the link does);
// true gives the fetch up.
using HttpAbandoned = bool (*)(void* context);
// Fetches `url` (already encoded) into `body`; false on any failure or when given up. `abandoned`
// may be null.
using HttpGetEntry = bool (*)(const char* url, const HttpLimits* limits, std::string* body,
                              HttpAbandoned abandoned, void* context);
// Readies libcurl (its global set-up) without fetching anything.
using HttpWarmEntry = void (*)();
