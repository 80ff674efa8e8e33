#pragma once

#include <string_view>

// The two remote services the program speaks to.
inline constexpr std::string_view kMusicListHost = "qzone-music.qq.com";
inline constexpr std::string_view kMusicSearchHost = "music.soso.com";
