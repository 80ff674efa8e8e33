#pragma once
// 菜单, the popup menu of the song list, and the commands behind its entries.

#include <string_view>

#include "host/runtime_services.h"

// A right-click or the menu key on the list: the menu opens only over a selected row.
void ShowRowMenu(RuntimeServices& host);

void CopySelectedCell(RuntimeServices& host, SongColumn column);
void CopyAllInfo(RuntimeServices& host);

// Hands the address to the desktop's handler for it. The address came from the network, so
// only web and ftp addresses are handed over; anything else is refused with a message.
void DownloadSelected(RuntimeServices& host);

// Opens in the browser the search that smart correction would send for the row.
void SearchSelectedOnline(RuntimeServices& host);

// "歌手:" singer CR LF "歌名:" title CR LF "地址:" address CR LF "备注:" note.
Text CopyAllRecord(std::string_view singer, std::string_view title, std::string_view address,
                   std::string_view note);

// True for http, https and ftp addresses, in any letter case.
bool IsDownloadableAddress(std::string_view address);
