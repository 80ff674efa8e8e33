#include "host/player/song_label.h"

namespace {

struct SongLabel {
  std::string title;
  std::string singer;
  bool sent = false;  // streaming thread only
};

GstTagList* WithLabel(const GstTagList* tags, const SongLabel& label) {
  GstTagList* labelled = tags != nullptr ? gst_tag_list_copy(tags) : gst_tag_list_new_empty();
  // The row speaks for the song: a file's own title or artist would name another.
  gst_tag_list_remove_tag(labelled, GST_TAG_PERFORMER);
  gst_tag_list_remove_tag(labelled, GST_TAG_ARTIST);
  gst_tag_list_remove_tag(labelled, GST_TAG_TITLE);
  if (!label.title.empty()) {
    gst_tag_list_add(labelled, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, label.title.c_str(), nullptr);
  }
  if (!label.singer.empty()) {
    gst_tag_list_add(labelled, GST_TAG_MERGE_REPLACE, GST_TAG_ARTIST, label.singer.c_str(),
                     nullptr);
  }
  return labelled;
}

GstEvent* LabelledTags(const GstTagList* tags, const SongLabel& label) {
  return gst_event_new_tag(WithLabel(tags, label));
}

GstPadProbeReturn OnData(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto& label = *static_cast<SongLabel*>(data);
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
    if (!label.sent) {
      // pulsesink names a stream only once it has one, which the caps before the first buffer
      // make: the label goes again ahead of the first sound. Sent on the streaming thread, which
      // holds the pad's (recursive) stream lock already.
      label.sent = true;
      GstEvent* sticky = gst_pad_get_sticky_event(pad, GST_EVENT_TAG, 0);
      GstTagList* tags = nullptr;
      if (sticky != nullptr) gst_event_parse_tag(sticky, &tags);
      gst_pad_send_event(pad, LabelledTags(tags, label));
      if (sticky != nullptr) gst_event_unref(sticky);
    }
    return GST_PAD_PROBE_OK;
  }
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_TAG) return GST_PAD_PROBE_OK;
  GstTagList* tags = nullptr;
  gst_event_parse_tag(event, &tags);
  GstEvent* labelled = LabelledTags(tags, label);
  gst_event_unref(event);
  GST_PAD_PROBE_INFO_DATA(info) = labelled;
  return GST_PAD_PROBE_OK;
}

}  // namespace

void SinkLabel::Set(GstElement* sink, const std::string& title, const std::string& singer) {
  Clear();
  if (title.empty() && singer.empty()) return;
  pad_ = gst_element_get_static_pad(sink, "sink");
  if (pad_ == nullptr) return;
  probe_ = gst_pad_add_probe(
      pad_,
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
      OnData, new SongLabel{title, singer},
      [](gpointer data) { delete static_cast<SongLabel*>(data); });
}

void SinkLabel::Clear() {
  if (pad_ == nullptr) return;
  if (probe_ != 0) gst_pad_remove_probe(pad_, probe_);
  gst_object_unref(pad_);
  pad_ = nullptr;
  probe_ = 0;
}
