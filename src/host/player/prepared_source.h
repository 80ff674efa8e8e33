#pragma once
// A GStreamer source that reads a SongDownload by its address, for playbin to plug as it plugs an
// HTTP source: it tells the pipeline it is a network stream (so the song is buffered and held
// while the download runs behind), passes the host's headers down as the HTTP source does, and
// fails as the download failed.

#include <gst/gst.h>

// Registers the source with GStreamer, once for the process. False when it could not be.
bool RegisterPreparedSource();
// Whether `element` is one: it tells what it received itself, when its download is whole.
bool IsPreparedSource(GstElement* element);
