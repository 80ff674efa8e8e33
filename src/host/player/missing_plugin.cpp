/*
 * Picks out of GStreamer's missing-plugin messages those about a song's format, judged by the caps
 * in their detail field, and copies out their two texts.
 */
#include "host/player/missing_plugin.h"

#include <gst/pbutils/pbutils.h>

#include <cstring>
#include <mutex>

namespace {

// A song's container or stream; an error page, a text or an unknown stream is no format that a
// plugin could add.
bool IsMediaType(const GstCaps* caps) {
  if (caps == nullptr || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return false;
  // Only the first structure decides; empty and ANY caps, which have none, are turned away above.
  const char* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  return std::strncmp(name, "audio/", 6) == 0 || std::strncmp(name, "video/", 6) == 0 ||
         std::strcmp(name, "application/ogg") == 0;
}

// Takes over `text` and frees it; null becomes an empty string.
std::string Taken(gchar* text) {
  std::string taken = text != nullptr ? text : "";
  g_free(text);
  return taken;
}

}  // namespace

void StartPluginUtilities() {
  // Later calls do nothing; one made meanwhile on another thread waits for the first.
  static std::once_flag started;
  std::call_once(started, [] { gst_pb_utils_init(); });
}

bool IsMissingPluginMessage(GstMessage* message) {
  return gst_is_missing_plugin_message(message) != FALSE;
}

std::optional<MissingPlugin> MissingMediaPlugin(GstMessage* message) {
  if (!gst_is_missing_plugin_message(message)) return std::nullopt;
  const GstStructure* structure = gst_message_get_structure(message);
  const GstCaps* caps = nullptr;
  // A missing element carries a string here instead: `caps` then stays null and the message is
  // passed over.
  if (gst_structure_has_field_typed(structure, "detail", GST_TYPE_CAPS)) {
    caps = gst_value_get_caps(gst_structure_get_value(structure, "detail"));
  }
  if (!IsMediaType(caps)) return std::nullopt;
  return MissingPlugin{Taken(gst_missing_plugin_message_get_description(message)),
                       Taken(gst_missing_plugin_message_get_installer_detail(message))};
}
