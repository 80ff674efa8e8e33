#pragma once

// Loads the media module and has it start GStreamer, ready the first address's thread and load
// what a first address plugs, which the first song would otherwise wait for. Blocks the caller
// for a few hundred milliseconds: call it from a thread that nothing waits for.
void WarmMediaEngine();
