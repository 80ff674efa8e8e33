#include "app/warm_up.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "host/net/http_client.h"
#include "host/player/media_warmup.h"

void WarmModulesInBackground() {
  try {
    std::thread([] {
      pthread_setname_np(pthread_self(), kWarmUpThreadName);
      // The fetch first: a new window's first use is a fetch, its first song comes after that.
      WarmHttp();
      WarmMediaEngine();
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the modules load on first use, as they always could.
  }
}
