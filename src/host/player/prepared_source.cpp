#include "host/player/prepared_source.h"

#include <gst/base/gstbasesrc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "host/player/song_download.h"

namespace {

// Posts the download's "received" on the source while the source is started.
struct Poster {
  std::mutex mutex;
  GstElement* element = nullptr;  // guarded by `mutex`; null once stopped
};

struct Reading {
  std::string address;
  std::shared_ptr<SongDownload> download;
  std::shared_ptr<Poster> poster;
  int waiter = 0;
  std::atomic<bool> flushing{false};
  bool headers_passed = false;
  bool size_told = false;
};

struct PreparedSource {
  GstBaseSrc parent;
  Reading* reading;
};

struct PreparedSourceClass {
  GstBaseSrcClass parent_class;
};

constexpr guint kReadBytes = 16 * 1024;

GType PreparedSourceType();
#define PREPARED_SOURCE(object) (reinterpret_cast<PreparedSource*>(object))

void PostWhileStarted(const std::shared_ptr<Poster>& poster, const Received& received) {
  const std::lock_guard lock(poster->mutex);
  if (poster->element != nullptr) PostReceived(poster->element, received);
}

// Never fails: as with the HTTP source, an address that cannot be read fails when it is read.
// playbin may start a source it was handed while it goes down, and a start that failed then would
// keep the pipeline from going down at all.
gboolean Start(GstBaseSrc* base) {
  Reading& reading = *PREPARED_SOURCE(base)->reading;
  reading.download = SongDownload::Find(reading.address);
  reading.headers_passed = false;
  reading.size_told = false;
  if (reading.download == nullptr) return TRUE;
  reading.poster = std::make_shared<Poster>();
  reading.poster->element = GST_ELEMENT(base);
  reading.waiter = reading.download->WhenWhole(
      [poster = reading.poster](const Received& times) { PostWhileStarted(poster, times); });
  return TRUE;
}

gboolean Stop(GstBaseSrc* base) {
  Reading& reading = *PREPARED_SOURCE(base)->reading;
  if (reading.poster != nullptr) {
    const std::lock_guard lock(reading.poster->mutex);
    reading.poster->element = nullptr;
  }
  if (reading.download != nullptr) reading.download->Forget(reading.waiter);
  reading.download.reset();
  reading.poster.reset();
  return TRUE;
}

gboolean IsSeekable(GstBaseSrc* /*base*/) {
  return TRUE;  // from what is in; further on, once the download gets there
}

gboolean GetSize(GstBaseSrc* base, guint64* size) {
  Reading& reading = *PREPARED_SOURCE(base)->reading;
  if (reading.download == nullptr) return FALSE;
  const std::optional<guint64> known = reading.download->Size();
  if (!known) return FALSE;
  *size = *known;
  return TRUE;
}

GstFlowReturn Create(GstBaseSrc* base, guint64 offset, guint size, GstBuffer** buffer) {
  Reading& reading = *PREPARED_SOURCE(base)->reading;
  if (reading.download == nullptr) {
    GST_ELEMENT_ERROR(base, RESOURCE, NOT_FOUND, ("The prepared song is gone."), (nullptr));
    return GST_FLOW_ERROR;
  }
  if (!reading.headers_passed) {
    reading.headers_passed = true;
    // As the HTTP source does, before the body: whether the host takes ranges is read there.
    if (GstEvent* headers = reading.download->HeadersEvent()) {
      gst_pad_push_event(GST_BASE_SRC_PAD(base), headers);
    }
  }
  std::string bytes;
  const SongDownload::Status status =
      reading.download->Read(offset, std::max(size, kReadBytes), &bytes, reading.flushing);
  // The size comes with the host's answer, often after the source started: told then, as the
  // HTTP source tells it, so that a length reckoned from it (a plain MP3's) is known.
  if (!reading.size_told) {
    if (const std::optional<guint64> known = reading.download->Size()) {
      reading.size_told = true;
      GST_OBJECT_LOCK(base);
      base->segment.duration = static_cast<gint64>(*known);
      GST_OBJECT_UNLOCK(base);
      gst_element_post_message(GST_ELEMENT(base),
                               gst_message_new_duration_changed(GST_OBJECT(base)));
    }
  }
  switch (status) {
    case SongDownload::Status::kData:
      *buffer = gst_buffer_new_memdup(bytes.data(), bytes.size());
      GST_BUFFER_OFFSET(*buffer) = offset;
      GST_BUFFER_OFFSET_END(*buffer) = offset + bytes.size();
      return GST_FLOW_OK;
    case SongDownload::Status::kEnd:
      return GST_FLOW_EOS;
    case SongDownload::Status::kInterrupted:
      return GST_FLOW_FLUSHING;
    case SongDownload::Status::kFailed:
      break;
  }
  // The download's own error, so that a missing song reads as one here too.
  GError* error = reading.download->Failure();
  if (error == nullptr) {
    error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "download failed");
  }
  gst_element_post_message(GST_ELEMENT(base),
                           gst_message_new_error(GST_OBJECT(base), error, "the prepared download"));
  g_error_free(error);
  return GST_FLOW_ERROR;
}

gboolean Unlock(GstBaseSrc* base) {
  Reading& reading = *PREPARED_SOURCE(base)->reading;
  reading.flushing = true;
  if (reading.download != nullptr) reading.download->WakeReaders();
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc* base) {
  PREPARED_SOURCE(base)->reading->flushing = false;
  return TRUE;
}

gboolean Query(GstBaseSrc* base, GstQuery* query);

GstBaseSrcClass* parent_class = nullptr;

gboolean Query(GstBaseSrc* base, GstQuery* query) {
  if (GST_QUERY_TYPE(query) != GST_QUERY_SCHEDULING) return parent_class->query(base, query);
  // Pushed only, and limited by a link: uridecodebin then buffers it as it buffers a network
  // address, and the pipeline waits while the download runs behind.
  gst_query_set_scheduling(query,
                           static_cast<GstSchedulingFlags>(GST_SCHEDULING_FLAG_SEEKABLE |
                                                           GST_SCHEDULING_FLAG_BANDWIDTH_LIMITED),
                           1, -1, 0);
  gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
  return TRUE;
}

GstURIType UriType(GType /*type*/) {
  return GST_URI_SRC;
}

const gchar* const* UriProtocols(GType /*type*/) {
  static const gchar* const protocols[] = {SongDownload::kScheme, nullptr};
  return protocols;
}

gchar* GetUri(GstURIHandler* handler) {
  return g_strdup(PREPARED_SOURCE(handler)->reading->address.c_str());
}

gboolean SetUri(GstURIHandler* handler, const gchar* uri, GError** /*error*/) {
  PREPARED_SOURCE(handler)->reading->address = uri != nullptr ? uri : "";
  return TRUE;
}

void InitUriHandler(gpointer interface, gpointer /*data*/) {
  auto* handler = static_cast<GstURIHandlerInterface*>(interface);
  handler->get_type = UriType;
  handler->get_protocols = UriProtocols;
  handler->get_uri = GetUri;
  handler->set_uri = SetUri;
}

void Finalize(GObject* object) {
  delete PREPARED_SOURCE(object)->reading;
  G_OBJECT_CLASS(parent_class)->finalize(object);
}

void InitClass(gpointer klass, gpointer /*data*/) {
  parent_class = static_cast<GstBaseSrcClass*>(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = Finalize;
  auto* element_class = GST_ELEMENT_CLASS(klass);
  static GstStaticPadTemplate source_pad =
      GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(element_class, &source_pad);
  gst_element_class_set_static_metadata(element_class, "Prepared song source", "Source/Network",
                                        "Reads a song fetched ahead", "qzmusic");
  auto* base_class = GST_BASE_SRC_CLASS(klass);
  base_class->start = Start;
  base_class->stop = Stop;
  base_class->is_seekable = IsSeekable;
  base_class->get_size = GetSize;
  base_class->create = Create;
  base_class->unlock = Unlock;
  base_class->unlock_stop = UnlockStop;
  base_class->query = Query;
}

void InitInstance(GTypeInstance* instance, gpointer /*klass*/) {
  PREPARED_SOURCE(instance)->reading = new Reading;
  gst_base_src_set_format(GST_BASE_SRC(instance), GST_FORMAT_BYTES);
  gst_base_src_set_blocksize(GST_BASE_SRC(instance), kReadBytes);
}

GType PreparedSourceType() {
  static const GType type = [] {
    const GTypeInfo info{
        sizeof(PreparedSourceClass), nullptr, nullptr,      InitClass, nullptr, nullptr,
        sizeof(PreparedSource),      0,       InitInstance, nullptr};
    const GType registered =
        g_type_register_static(GST_TYPE_BASE_SRC, "QzPreparedSource", &info, GTypeFlags{});
    const GInterfaceInfo uri_handler{InitUriHandler, nullptr, nullptr};
    g_type_add_interface_static(registered, GST_TYPE_URI_HANDLER, &uri_handler);
    return registered;
  }();
  return type;
}

}  // namespace

bool RegisterPreparedSource() {
  static const bool registered = gst_element_register(nullptr, "qzpreparedsrc", GST_RANK_PRIMARY,
                                                      PreparedSourceType()) != FALSE;
  return registered;
}

bool IsPreparedSource(GstElement* element) {
  return element != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(element, PreparedSourceType());
}
