#pragma once
// A music-list answer shaped like the service's: GBK text, entity-encoded addresses, notes with
// the odd line break and quote. The same seed gives the same bytes.

#include <cstdint>
#include <string>

std::string GenerateMusicListAnswer(int song_count, std::uint32_t seed = 10003);
