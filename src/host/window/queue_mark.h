#pragma once

#include <QIcon>

// The list's mark of a row queued to play next: its place in the queue (1 for the next), a
// number on a badge in the palette's highlight colours, drawn at whatever size is asked.
QIcon QueuePlaceIcon(int place);
