#pragma once
// 下一首播放: rows queued by the user to play after the one playing, in the order queued, each
// once, before whatever the play mode would choose.

#include "host/runtime_services.h"

// Queues the selected row behind those queued before it; a row queued already keeps its place.
// The list shows the places, and the next button and the prepared row follow the queue at once.
void QueueSelectedNext(RuntimeServices& host);

// `row` began to play: it leaves the queue, wherever it stood.
void TakeOutOfQueue(RuntimeServices& host, int row);
