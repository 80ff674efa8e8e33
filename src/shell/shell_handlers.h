#pragma once

#include "host/runtime_services.h"

// The window exists: greet the user with the input prompt.
void OnWindowCreated(RuntimeServices& host);

// A key went down in QQ号码编辑框. Enter, with any modifier, fetches like the button does.
void OnQqBoxKeyDown(RuntimeServices& host, int key_code);

// A key went down in 歌曲列表框: Enter plays the selected row as a double-click does, for those
// who do not use a mouse; the menu key and Shift+F10 open the row menu. True for those keys,
// which the list then does not take as its own.
bool OnSongListKeyDown(RuntimeServices& host, int key_code, bool shift_only);
