#pragma once
// Tells a plugin this machine lacks for a song's format from a page that is no song at all: both
// reach GStreamer as a missing plugin (a decoder for audio/x-wma, or for text/html), but only the
// first is the machine's fault. On the stream's thread.

#include <gst/gst.h>

#include <optional>
#include <string>

struct MissingPlugin {
  std::string description;       // "Advanced Streaming Format (ASF) demuxer"
  std::string installer_detail;  // what the desktop's codec installer is asked for
};

bool IsMissingPluginMessage(GstMessage* message);

// The plugin that `message` says is missing, when it is one that a song's format needs.
std::optional<MissingPlugin> MissingMediaPlugin(GstMessage* message);

// GStreamer's own helpers for these messages and the codec installer need this once.
void StartPluginUtilities();
