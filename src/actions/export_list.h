#pragma once
// The row menu's export: the list, as shown, saved as a playlist for other players.

#include <string>
#include <vector>

#include "host/runtime_services.h"

// An M3U8 playlist (UTF-8) of `rows` in their order: "#EXTM3U", then for each row whose
// address may be handed out (as for downloads) "#EXTINF:-1,singer - title" and the address.
std::string M3u8Playlist(const std::vector<SongRow>& rows);

// Saves the shown rows as a playlist in a file the user chooses; a failure says so.
void ExportShownList(RuntimeServices& host);
