#pragma once

#include "host/runtime_services.h"

// `row` began to play, by hand or going on (`back`: by the previous button): the way back through
// what was played stands there now, the shuffle's round has heard it, and it is queued no more.
// Nothing for no row.
void RowBegan(RuntimeServices& host, int row, bool back = false);
