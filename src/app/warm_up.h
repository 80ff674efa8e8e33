#pragma once
// libcurl and GStreamer are loaded on first use, to keep them out of start-up. Left at that, the
// first fetch and the first song would pay for loading them; this loads both on a thread of its
// own once the window is up, so that neither the first paint nor the UI thread waits for them.

// Returns at once; the loading goes on in the background and nothing waits for it.
void WarmModulesInBackground();

// The loading thread's name (Linux keeps 15 bytes).
inline constexpr const char* kWarmUpThreadName = "qz-warm-up";
