#pragma once
// What a source delivered, once the song is all in: its bytes, and when (monotonic µs) its fetch
// was set up, sent its first byte and ended. The HTTP source's probe and a prepared download's
// source post it on the bus alike, as an application message "received"; the stream reads it.

#include <gst/gst.h>

struct Received {
  guint64 bytes = 0;
  gint64 setup_us = 0;
  gint64 first_byte_us = 0;
  gint64 end_us = 0;
};

inline void PostReceived(GstElement* source, const Received& received) {
  gst_element_post_message(
      source, gst_message_new_application(
                  GST_OBJECT(source),
                  gst_structure_new("received", "bytes", G_TYPE_UINT64, received.bytes, "setup-us",
                                    G_TYPE_INT64, received.setup_us, "first-byte-us", G_TYPE_INT64,
                                    received.first_byte_us, "end-us", G_TYPE_INT64, received.end_us,
                                    nullptr)));
}

inline Received ReadReceived(GstMessage* message) {
  Received received;
  const GstStructure* counts = gst_message_get_structure(message);
  gst_structure_get_uint64(counts, "bytes", &received.bytes);
  gst_structure_get_int64(counts, "setup-us", &received.setup_us);
  gst_structure_get_int64(counts, "first-byte-us", &received.first_byte_us);
  gst_structure_get_int64(counts, "end-us", &received.end_us);
  return received;
}
