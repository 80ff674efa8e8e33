#pragma once

#include "host/runtime_services.h"

// The click of 按钮1 and Enter in QQ号码编辑框: clears the list and fetches on a worker.
void StartExtraction(RuntimeServices& host);

// The worker's body: fetches the music list of the number in the box and appends its songs.
void ExtractSongs(RuntimeServices& host);
