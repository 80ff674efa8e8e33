#pragma once

#include "host/runtime_services.h"

inline constexpr int kEnterKeyCode = 13;

// The window exists: greet the user with the input prompt.
void OnWindowCreated(RuntimeServices& host);

// A key went down in QQ号码编辑框. Enter, with any modifier, fetches like the button does.
void OnQqBoxKeyDown(RuntimeServices& host, int key_code);
