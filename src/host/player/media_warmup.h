#pragma once

// Loads the media module and has it start GStreamer and ready the first address's thread, which
// the first song would otherwise wait for. Loading blocks the caller; GStreamer's own start then
// goes on in the background. Call it from a thread that nothing waits for.
void WarmMediaEngine();
