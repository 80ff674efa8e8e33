#pragma once

#include <functional>
#include <string_view>

#include "host/text/text.h"

// Blocking HTTP GET for worker threads. Returns the body's bytes; any failure (no connection,
// an error status, a time-out, a transfer too slow or past its deadline, a body over the cap, a
// scheme other than http/https) gives the empty text. Honours http_proxy like any libcurl program.
// `abandoned`, when given, is asked now and then on the calling thread: true gives the fetch up,
// with the empty text.
Text HttpGet(std::string_view address, const std::function<bool()>& abandoned = {});

// Loads libcurl and runs its global set-up, which the first HttpGet would otherwise pay for.
// Blocks while it does; call it from a thread that nothing waits for.
void WarmHttp();
