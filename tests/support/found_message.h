#pragma once
// The message that counts the songs an extraction found, as the window shows it.

#include <string>

#include "host/text/gbk.h"

inline std::string FoundMessageUtf8(int count) {
  return "[提示]:成功提取到歌曲" + std::to_string(count) + "首,双击点播.";
}

inline Text FoundMessage(int count) {
  return GbkFromUtf8(FoundMessageUtf8(count));
}
