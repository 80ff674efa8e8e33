#pragma once
// Tests that need no sound ask for a fake sink on purpose: without a sound server GStreamer would
// fall back on one by itself, which the player rightly takes for no sound output at all.

#include "host/modules/modules.h"
#include "host/player/media_engine.h"

// False when the media module cannot be loaded.
inline bool UseFakeAudioSink() {
  auto* use = reinterpret_cast<void (*)()>(ModuleSymbol(kMediaModuleFile, kUseFakeSinkSymbol));
  if (use == nullptr) return false;
  use();
  return true;
}
