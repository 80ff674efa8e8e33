/*
 * Looks up the media module's warm-up entry by name and calls it if found.
 */
#include "host/player/media_warmup.h"

#include "host/modules/modules.h"
#include "host/player/media_engine.h"

void WarmMediaEngine() {
  const auto warm =
      reinterpret_cast<WarmMediaEntry>(ModuleSymbol(kMediaModuleFile, kWarmMediaSymbol));
  if (warm != nullptr) warm();
}
