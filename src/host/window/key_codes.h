#pragma once

class QKeyEvent;

// The code the handlers know `key` by (kEnterKeyCode and its kind); 0 for any other key, so that
// no key of the desktop's numbering is taken for one of them.
int HandlerKeyCode(const QKeyEvent& key);
