#include "host/player/stream.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>
#include <utility>

#include "host/player/audio_sink.h"
#include "host/player/bar_pace.h"
#include "host/player/gst_start.h"
#include "host/player/missing_plugin.h"
#include "host/player/play_flags.h"
#include "host/player/prepared_source.h"
#include "host/player/song_label.h"

namespace {

// The position is asked this often until it first moves (for a second at most), so that the
// start of the sound is reported at once; then only as often as the window shows a change
// (SetPositionShown), a little after each change is due, so that the reading is past it.
constexpr guint kStartPollMs = 1;
constexpr int kStartPolls = 1000;
constexpr qint64 kPastDueMs = 5;
// While no reading has shown the sound moving on since it started: the window's bar stands still
// until one does.
constexpr qint64 kPaceProbeMs = 50;
constexpr qint64 kSecondMs = 1000;  // the time text's step
// While the stream watches the position for itself: a link that broke proving itself mended, or
// a song running out before a following address that failed.
constexpr guint kWatchMs = 100;

// How much of a network song the pipeline keeps ahead of what plays; enough to ride out a short
// stall of the link. The buffer's levels below are percentages of it.
constexpr gint64 kBufferAhead = 3 * GST_SECOND;
// A preload takes in as much as the buffer holds of a song, counted out from the byte rate of the
// song playing, or else at 640 kbit/s.
constexpr double kUnknownBytesPerSecond = 80000;
constexpr gint64 kFewestPreloadBytes = 32 * 1024;

// playbin's audio path has a queue of its own that takes a second of audio before the buffer
// above sees any; a fifth of that is plenty to keep the sink fed between pulls.
constexpr guint64 kSinkQueueTime = 200 * GST_MSECOND;
// A decoder hands on each frame it decodes (26 ms of an MP3), and every piece costs each thread
// after it a wakeup and the sound server a write; gathered into pieces of 400 ms (the queue before
// the sink takes one at a time, the sink two), a song makes a fraction of the system calls. Only
// once the link keeps well ahead of the song: on a link that cannot, a piece held back while the
// buffer runs dry lengthens each silence. (A sound server's sink applies the volume itself, where
// it mixes; only a sink without a volume of its own hears a change from the next piece.)
constexpr gint64 kDecodedPiece = 400 * GST_MSECOND;
// Once a song is all received, that queue takes up to its last seconds decoded, so that the
// following address is handed over (when the rest fits in it) early enough for its start to come
// in before this song ends: the time its first buffer takes at the throughput measured on this
// song, twice over for a link that varies, and a margin for building its decoder. At most ten
// seconds, under two megabytes of sound.
constexpr double kLeadSafety = 2.0;
constexpr GstClockTime kLeadMargin = 500 * GST_MSECOND;
constexpr GstClockTime kLongestLead = 10 * GST_SECOND;

// A connection that breaks after the song began is tried again, sooner at first, until this long
// after the break.
constexpr gint64 kReconnectWindowUs = 10 * G_USEC_PER_SEC;
constexpr RetrySchedule kReconnectDelays{500, 2000};

// While no sound output can be had, it is tried again this often, sooner at first: each try is
// one connection attempt to the sound server, cheap enough twice a second, and the song comes
// back within half a second of the server.
constexpr RetrySchedule kOutputRetryDelays{125, 500};

// The lowest priority, for a thread that only tears down.
constexpr int kHousekeepingNice = 19;

constexpr qint64 Milliseconds(gint64 nanoseconds) {
  return nanoseconds / GST_MSECOND;
}

bool IsWanted(GstMessage* message, GstObject* pipeline) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ASYNC_DONE:
    case GST_MESSAGE_DURATION_CHANGED:
    case GST_MESSAGE_CLOCK_LOST:
    case GST_MESSAGE_BUFFERING:
    case GST_MESSAGE_STREAM_START:
      return true;
    case GST_MESSAGE_STATE_CHANGED:
      return GST_MESSAGE_SRC(message) == pipeline;
    case GST_MESSAGE_APPLICATION:  // our own, from the sink's and the sources' probes
      return true;
    case GST_MESSAGE_ELEMENT:
      return IsMissingPluginMessage(message);
    default:
      return false;
  }
}

void TrimSinkQueue(GstBin* /*bin*/, GstBin* /*sub_bin*/, GstElement* element, gpointer) {
  // Should playsink name it otherwise, only the start gets slower.
  if (std::strcmp(GST_OBJECT_NAME(element), kPlaysinkAudioQueue) == 0) {
    g_object_set(element, "max-size-time", kSinkQueueTime, nullptr);
  }
}

template <typename Each>
void ForEachInside(GstElement* pipeline, Each each) {
  GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    each(GST_ELEMENT(g_value_get_object(&item)));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
}

void SetQueueTimeInside(GstElement* pipeline, GstClockTime time) {
  ForEachInside(pipeline, [time](GstElement* element) {
    if (std::strcmp(GST_OBJECT_NAME(element), kPlaysinkAudioQueue) == 0) {
      g_object_set(element, "max-size-time", static_cast<guint64>(time), nullptr);
    }
  });
}

// Only ever from none to some: a decoder told to stop gathering would keep what it had gathered.
void GatherDecodedAudio(GstElement* pipeline) {
  // Registered with the first decoder's plugin.
  const GType decoder = g_type_from_name("GstAudioDecoder");
  if (decoder == 0) return;
  ForEachInside(pipeline, [decoder](GstElement* element) {
    if (g_type_is_a(G_OBJECT_TYPE(element), decoder)) {
      g_object_set(element, "min-latency", kDecodedPiece, nullptr);
    }
  });
}

GstPadProbeReturn CountSourceData(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto& count = *static_cast<Received*>(data);
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
    if (count.first_byte_us == 0) count.first_byte_us = g_get_monotonic_time();
    count.bytes += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
    return GST_PAD_PROBE_OK;
  }
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_EOS || count.bytes == 0) {
    return GST_PAD_PROBE_OK;
  }
  GstElement* source = gst_pad_get_parent_element(pad);
  if (source == nullptr) return GST_PAD_PROBE_OK;
  count.end_us = g_get_monotonic_time();
  PostReceived(source, count);
  gst_object_unref(source);
  return GST_PAD_PROBE_OK;
}

// The HTTP source passes its answer's headers down as an event before the body: whether the host
// takes ranges is posted from there, before anything could seek.
GstPadProbeReturn NoteRanges(GstPad* pad, GstPadProbeInfo* info, gpointer /*data*/) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CUSTOM_DOWNSTREAM_STICKY ||
      !gst_event_has_name(event, "http-headers")) {
    return GST_PAD_PROBE_OK;
  }
  const GstStructure* headers = nullptr;
  const GstStructure* event_structure = gst_event_get_structure(event);
  if (gst_structure_has_field_typed(event_structure, "response-headers", GST_TYPE_STRUCTURE)) {
    headers = gst_value_get_structure(gst_structure_get_value(event_structure, "response-headers"));
  }
  if (headers == nullptr) return GST_PAD_PROBE_OK;
  bool ranges = false;
  for (int i = 0; i < gst_structure_n_fields(headers); ++i) {
    const char* name = gst_structure_nth_field_name(headers, i);
    const GValue* value = gst_structure_get_value(headers, name);
    if (g_ascii_strcasecmp(name, "Accept-Ranges") == 0 && G_VALUE_HOLDS_STRING(value)) {
      ranges = g_ascii_strcasecmp(g_value_get_string(value), "bytes") == 0;
    }
  }
  GstElement* source = gst_pad_get_parent_element(pad);
  if (source == nullptr) return GST_PAD_PROBE_OK;
  gst_element_post_message(
      source, gst_message_new_application(
                  GST_OBJECT(source), gst_structure_new("ranges", "taken", G_TYPE_BOOLEAN,
                                                        static_cast<gboolean>(ranges), nullptr)));
  gst_object_unref(source);
  return GST_PAD_PROBE_OK;
}

// An Ogg stream tells its length only at its end, which the Ogg demuxer reads out of turn when
// it reads the song as a file; streamed, it guesses the length from a nominal bitrate (1.5 s for
// a 20 s song) and cannot seek. Known by the address alone, since the choice is made before any
// byte arrives.
bool IsOggAddress(const std::string& uri) {
  std::string path = uri.substr(0, uri.find_first_of("?#"));
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  for (const std::string_view ending : {".ogg", ".oga", ".opus"}) {
    if (path.size() > ending.size() && path.ends_with(ending)) return true;
  }
  return false;
}

// What a new source's pad shows: the bytes it delivers and whether its host takes ranges.
void WatchSource(GstElement* /*pipeline*/, GstElement* source, gpointer) {
  GstPad* pad = gst_element_get_static_pad(source, "src");
  if (pad == nullptr) return;  // a source of several streams: no lead, as before
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, NoteRanges, nullptr, nullptr);
  // A prepared download tells its own, as it is received, not as it is read.
  if (IsPreparedSource(source)) {
    gst_object_unref(pad);
    return;
  }
  auto* count = new Received{.setup_us = g_get_monotonic_time()};
  gst_pad_add_probe(
      pad,
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
      CountSourceData, count, [](gpointer data) { delete static_cast<Received*>(data); });
  gst_object_unref(pad);
}

}  // namespace

Stream::Stream(bool spare, StreamHooks hooks)
    : context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      spare_(spare),
      hooks_(std::move(hooks)),
      gate_(kBufferAhead / GST_MSECOND),
      reconnect_delays_(kReconnectDelays),
      output_delays_(kOutputRetryDelays) {}

Stream::~Stream() {
  // The timers' sources go before their context does.
  for (ContextTimer* timer : {&poll_, &reconnect_, &output_retry_, &switch_}) timer->Cancel();
  // Commands still queued are destroyed with the context.
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void Stream::AssertOnOwnThread() const {
  assert(g_main_context_is_owner(context_));
}

void Stream::Post(std::function<void(Stream&)> command) {
  CallOnContext(context_, [this, command = std::move(command)] { command(*this); });
}

void Stream::Run() {
  // Owning the context for the thread's whole life is what AssertOnOwnThread() checks.
  g_main_context_acquire(context_);
  g_main_context_push_thread_default(context_);
  Prepare();
  if (!hooks_.made || hooks_.made(pipeline_ != nullptr ? this : nullptr)) {
    g_main_loop_run(loop_);
  } else {
    Close();
  }
  g_main_context_pop_thread_default(context_);
  g_main_context_release(context_);
}

void Stream::Prepare() {
  AssertOnOwnThread();
  // A following song's prepared download is handed to playbin by an address of its own.
  GstElement* pipeline = StartGStreamer() && RegisterPreparedSource()
                             ? gst_element_factory_make("playbin", nullptr)
                             : nullptr;
  StartPluginUtilities();
  const AudioSink sink = pipeline != nullptr ? MakeAudioSink(spare_ ? SinkSearch::kAgainIfSilent
                                                                    : SinkSearch::kRemembered)
                                             : AudioSink{};
  if (sink.element == nullptr) {
    if (pipeline != nullptr) gst_object_unref(gst_object_ref_sink(pipeline));
    return;
  }
  silent_sink_ = sink.silent;
  pipeline_ = GST_ELEMENT(gst_object_ref_sink(pipeline));
  WatchFirstSounds(sink.element);
  g_object_set(pipeline_, "audio-sink", sink.element, "flags", kPlayFlagAudio | kPlayFlagSoftVolume,
               "buffer-duration", kBufferAhead, nullptr);
  if (GstElement* filter = MakeOneFormatFilter()) {
    g_object_set(pipeline_, "audio-filter", filter, nullptr);
  }
  g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(TrimSinkQueue), nullptr);
  g_signal_connect(pipeline_, "source-setup", G_CALLBACK(WatchSource), nullptr);
  g_signal_connect(pipeline_, "source-setup",
                   G_CALLBACK(+[](GstElement*, GstElement* source, gpointer self) {
                     static_cast<Stream*>(self)->preload_hold_.OnSource(source);
                   }),
                   this);
  // Of the dozens of messages a start posts, only those read below wake this thread; the filter
  // runs on the thread that posts. The watch is on this thread's context, its default.
  GstBus* bus = gst_element_get_bus(pipeline_);
  gst_bus_set_sync_handler(bus, &Stream::Filter, this, nullptr);
  g_signal_connect(pipeline_, "about-to-finish", G_CALLBACK(&Stream::OnAboutToFinish), this);
  gst_bus_add_watch(
      bus,
      [](GstBus*, GstMessage* message, gpointer self) -> gboolean {
        static_cast<Stream*>(self)->OnMessage(message);
        return G_SOURCE_CONTINUE;
      },
      this);
  gst_object_unref(bus);
}

GstBusSyncReply Stream::Filter(GstBus* /*bus*/, GstMessage* message, gpointer self) {
  auto& stream = *static_cast<Stream*>(self);
  if (IsWanted(message, GST_OBJECT(stream.pipeline_))) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_START) stream.hand_over_.CountPostedStart();
    return GST_BUS_PASS;
  }
  // A dropped message is the handler's to release; kept, it would keep its source, and so the
  // whole pipeline, alive.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void Stream::Start(std::shared_ptr<StreamLink> link, const std::string& uri,
                   std::shared_ptr<SongDownload> download, const std::string& title,
                   const std::string& singer, double gain, bool muted) {
  AssertOnOwnThread();
  link_ = std::move(link);
  uri_ = uri;
  download_ = std::move(download);
  source_ = download_ != nullptr ? download_->Address() : uri;
  title_ = title;
  singer_ = singer;
  gain_ = gain;
  muted_ = muted;
  if (pipeline_ == nullptr) {
    Fail();
    return;
  }
  g_object_set(pipeline_, "uri", source_.c_str(), "volume", gain_, "mute",
               static_cast<gboolean>(muted_), nullptr);
  if (IsOggAddress(uri_)) {
    g_object_set(pipeline_, "flags", kPlayFlagAudio | kPlayFlagSoftVolume | kPlayFlagDownload,
                 nullptr);
  }
  ReportGain();
  GstElement* sink = nullptr;
  g_object_get(pipeline_, "audio-sink", &sink, nullptr);
  if (sink != nullptr) {
    sink_label_.Set(sink, title_, singer_);
    gst_object_unref(sink);
  }
  // Into a fake sink the song would only pretend to play: it waits for a device instead.
  output_lost_ = silent_sink_;
}

void Stream::Play() {
  AssertOnOwnThread();
  if (pipeline_ == nullptr || failed_) return;
  wanted_playing_ = true;
  if (ended_) {  // again from the start, like a player that stopped at the end
    ended_ = false;
    Seek(0);
  }
  if (output_lost_) {  // the user asks: try at once
    TryOutput();
    return;
  }
  if (GST_STATE(pipeline_) == GST_STATE_NULL && !OpenSinkOfPipeline()) {
    LoseOutput();
    return;
  }
  if (!gate_.Holding()) SetState(GST_STATE_PLAYING);
}

void Stream::Pause() {
  AssertOnOwnThread();
  wanted_playing_ = false;
  if (output_lost_) {  // nobody waits for the sound now
    CancelOutputRetry();
    return;
  }
  if (pipeline_ != nullptr && !failed_ && gate_.state() != BufferGate::State::kReconnecting) {
    SetState(GST_STATE_PAUSED);
  }
}

void Stream::Seek(qint64 milliseconds) {
  AssertOnOwnThread();
  if (pipeline_ == nullptr || failed_) return;
  if (!prerolled_) {  // a seek before the stream is known (or known again) waits for it
    gate_.WaitToSeek(milliseconds);
    return;
  }
  if (hand_over_.AnyFollowing()) {
    // playbin would seek the following song, and drop the rest of this one.
    Reload(milliseconds);
    return;
  }
  ended_ = false;
  gate_.Seeking(gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                        milliseconds * GST_MSECOND) != FALSE);
}

void Stream::SetGain(double gain) {
  AssertOnOwnThread();
  gain_ = gain;
  if (pipeline_ == nullptr) return;
  g_object_set(pipeline_, "volume", gain_, nullptr);
  ReportGain();
}

void Stream::SetMuted(bool muted) {
  AssertOnOwnThread();
  muted_ = muted;
  if (pipeline_ == nullptr) return;
  g_object_set(pipeline_, "mute", static_cast<gboolean>(muted_), nullptr);
  ReportGain();
}

void Stream::SetFollowing(const SongRef& song) {
  AssertOnOwnThread();
  hand_over_.Want(song.uri.empty() ? std::nullopt : std::optional(Following{song, nullptr}),
                  song.token);
}

void Stream::Preload(qint64 bytes_per_second) {
  AssertOnOwnThread();
  // Without a sound output it waits, as any song does, until it is asked to play.
  if (pipeline_ == nullptr || failed_ || output_lost_) return;
  if (!OpenSinkOfPipeline()) return;
  GstElement* sink = nullptr;
  g_object_get(pipeline_, "audio-sink", &sink, nullptr);
  if (sink == nullptr) return;
  const double rate =
      bytes_per_second > 0 ? static_cast<double>(bytes_per_second) : kUnknownBytesPerSecond;
  preload_hold_.Begin(
      sink, static_cast<guint64>(std::max(static_cast<gint64>(rate * kBufferAhead / GST_SECOND),
                                          kFewestPreloadBytes)));
  gst_object_unref(sink);
  SetState(GST_STATE_PAUSED);
}

qint64 Stream::BytesPerSecond() {
  GstElement* source = nullptr;
  g_object_get(pipeline_, "source", &source, nullptr);
  gint64 bytes = 0;
  const bool known = source != nullptr && duration_ms_ > 0 &&
                     gst_element_query_duration(source, GST_FORMAT_BYTES, &bytes) && bytes > 0;
  if (source != nullptr) gst_object_unref(source);
  return known ? bytes * 1000 / duration_ms_ : 0;
}

void Stream::Adopt(quint64 token) {
  AssertOnOwnThread();
  Report([token](StreamListener& listener) { listener.OnFollowingStarted(token); });
  room_reported_ = false;                 // what was reported before went nowhere
  if (failed_ || pipeline_ == nullptr) {  // its failure went unheard
    Report([failure = failure_](StreamListener& listener) { listener.OnFailed(failure); });
    return;
  }
  preload_hold_.End();
  // The song before is let go of: the link is this song's now.
  if (download_ != nullptr) download_->TakeRest();
  ReportGain();
  if (all_received_) ReportAllReceived();
  if (duration_ms_ >= 0) {
    Report([ms = duration_ms_](StreamListener& listener) { listener.OnDuration(ms); });
  }
  if (seekable_) {
    Report([seekable = *seekable_](StreamListener& listener) { listener.OnSeekable(seekable); });
  }
  if (gate_.Holding()) {
    Report([percent = gate_.Percent()](StreamListener& listener) {
      listener.OnBuffering(std::min(percent, 99));
    });
  }
}

// On a streaming thread, as the song's last data enters the pipeline: the address set now plays
// on right after it, in the same pipeline and into the same sink.
void Stream::OnAboutToFinish(GstElement* pipeline, gpointer self) {
  auto& stream = *static_cast<Stream*>(self);
  const bool given = stream.hand_over_.GiveWanted([&stream, pipeline](Following& following) {
    // Begun here when the playback has not yet asked for it: the song before is all in.
    if (following.download == nullptr && stream.link_ != nullptr) {
      following.download = stream.link_->following.For(following.token, following.uri, 0);
    }
    // The song before is all in: the link is the following song's now.
    if (following.download != nullptr) following.download->TakeRest();
    const std::string source =
        following.download != nullptr ? following.download->Address() : following.uri;
    g_object_set(pipeline, "uri", source.c_str(), nullptr);
  });
  if (!given) return;
  gst_element_post_message(
      pipeline,
      gst_message_new_application(GST_OBJECT(pipeline), gst_structure_new_empty("handed-over")));
}

// This song's data has all passed into the pipeline, and the buffer's levels are the following
// song's from now on: a hold for this song's buffer would wait for good.
void Stream::OnHandedOver() {
  Report([](StreamListener& listener) { listener.OnHandedOver(true); });
  if (gate_.state() == BufferGate::State::kHeld && hand_over_.AnyFollowing()) LetGo();
}

// How much decoded sound the queue before the sink may take.
void Stream::SetSinkQueueTime(GstClockTime time) {
  AssertOnOwnThread();
  SetQueueTimeInside(pipeline_, time);
}

// The pipeline is down (in NULL) before the following song is heard: it comes back with this
// song, and the following one is handed over again at its end.
void Stream::TakeBackHandOver() {
  following_received_.reset();
  hand_over_.TakeBack();
  Report([](StreamListener& listener) { listener.OnHandedOver(false); });
  // Whatever playbin was given last plays when it starts again.
  g_object_set(pipeline_, "uri", source_.c_str(), nullptr);
}

// Back to this song alone, at `milliseconds`: the following address is handed over again at its
// end. The song is fetched again from there.
void Stream::Reload(qint64 milliseconds) {
  CancelSwitch();
  StopPolling();
  SetState(GST_STATE_NULL);
  TakeBackHandOver();  // in NULL, or playbin keeps the following address as its next
  prerolled_ = false;
  gate_.Reload(milliseconds);
  ended_ = false;
  SetState(GST_STATE_PAUSED);
}

void Stream::OnStreamStart() {
  std::optional<Following> superseded;
  const HandOver<Following>::Start start = hand_over_.OnStreamStart(superseded);
  if (start == HandOver<Following>::Start::kNotIt) return;
  Report([](StreamListener& listener) { listener.OnHandedOver(false); });
  if (start == HandOver<Following>::Start::kSuperseded) {
    // Chosen before the list or the user changed their mind: not a sound of it. The playback is
    // let go on the report.
    g_object_set(pipeline_, "mute", TRUE, nullptr);
    SetState(GST_STATE_PAUSED);
    StopPolling();
    Report([token = superseded->token](StreamListener& listener) {
      listener.OnFollowingStarted(token);
    });
    return;
  }
  ScheduleSwitch();
}

// On the sink's streaming thread: the first buffer after each stream start is where that stream
// begins to sound, at its running time.
GstPadProbeReturn Stream::OnSinkData(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
  auto& stream = *static_cast<Stream*>(self);
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) == 0) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_STREAM_START) {
      stream.first_buffer_due_ = true;
    }
    return GST_PAD_PROBE_OK;
  }
  if (!stream.first_buffer_due_.exchange(false)) return GST_PAD_PROBE_OK;
  GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
  if (event == nullptr) return GST_PAD_PROBE_OK;
  const GstSegment* segment = nullptr;
  gst_event_parse_segment(event, &segment);
  const guint64 running_time = gst_segment_to_running_time(
      segment, GST_FORMAT_TIME, GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
  gst_event_unref(event);
  GstElement* pipeline = stream.pipeline_;
  gst_element_post_message(
      pipeline, gst_message_new_application(
                    GST_OBJECT(pipeline), gst_structure_new("first-sound", "running-time",
                                                            G_TYPE_UINT64, running_time, nullptr)));
  return GST_PAD_PROBE_OK;
}

void Stream::WatchFirstSounds(GstElement* sink) {
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  if (pad == nullptr) return;
  gst_pad_add_probe(
      pad,
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
      &Stream::OnSinkData, this, nullptr);
  gst_object_unref(pad);
}

void Stream::OnFirstSound(GstMessage* message) {
  if (!hand_over_.Starting()) return;  // the first song's, or one that was given up
  guint64 running_time = GST_CLOCK_TIME_NONE;
  gst_structure_get_uint64(gst_message_get_structure(message), "running-time", &running_time);
  hand_over_.SoundsAt(running_time);
  ScheduleSwitch();
}

// Switches when the clock reaches the new song's first sound; while the pipeline is held or
// paused its clock stands, and the switch waits for it to play.
void Stream::ScheduleSwitch() {
  CancelSwitch();
  const std::optional<std::uint64_t> sounds_at = hand_over_.SoundsAt();
  if (!hand_over_.Starting() || !sounds_at) return;  // the first buffer is still to come
  if (!GST_CLOCK_TIME_IS_VALID(*sounds_at)) {
    SwitchNow();
    return;
  }
  const std::optional<GstClockTime> left = UntilFirstSound();
  if (!left) return;
  if (*left == 0) {
    SwitchNow();
    return;
  }
  switch_.Once(static_cast<guint>((*left + GST_MSECOND - 1) / GST_MSECOND),
               [this] { ScheduleSwitch(); });
}

// Whatever happens to the following song from its stream's start on is its own, reported after
// the switch.
void Stream::SwitchNow() {
  CancelSwitch();
  if (std::optional<Following> song = hand_over_.Switch()) BeginFollowing(*song);
}

// How long until the following song's first sound is heard, while the pipeline plays.
std::optional<GstClockTime> Stream::UntilFirstSound() const {
  const std::optional<std::uint64_t> sounds_at = hand_over_.SoundsAt();
  if (!sounds_at || GST_STATE(pipeline_) != GST_STATE_PLAYING) return std::nullopt;
  GstClock* clock = gst_element_get_clock(pipeline_);
  if (clock == nullptr) return std::nullopt;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  const GstClockTime heard = gst_element_get_base_time(pipeline_) + *sounds_at +
                             gst_pipeline_get_latency(GST_PIPELINE(pipeline_));
  return heard > now ? heard - now : 0;
}

void Stream::CancelSwitch() {
  switch_.Cancel();
}

// What its host and format told of the following song counts from here; this song's is gone.
void Stream::TakeUpFollowingHost() {
  host_takes_ranges_ = std::exchange(following_takes_ranges_, std::nullopt);
  range_refused_ = false;
  missing_plugins_.clear();
}

// From here on the pipeline plays the following song: what is reported is its.
void Stream::BeginFollowing(const Following& following) {
  ReportRanOut();  // the song before ran out
  uri_ = following.uri;
  download_ = following.download;
  source_ = download_ != nullptr ? download_->Address() : uri_;
  all_received_ = false;
  sounded_at_us_ = 0;
  title_ = following.title;
  singer_ = following.singer;
  ended_ = false;
  next_prepared_ = false;
  room_reported_ = false;
  broken_since_ = 0;
  reconnect_delays_.Reset();
  position_ms_ = -1;
  pace_reported_ = false;
  run_out_ = {};
  duration_ms_ = -1;
  seekable_.reset();
  TakeUpFollowingHost();
  Report(
      [token = following.token](StreamListener& listener) { listener.OnFollowingStarted(token); });
  // The volume the user set is the new song's too, should anything have reset it.
  g_object_set(pipeline_, "volume", gain_, "mute", static_cast<gboolean>(muted_), nullptr);
  GstElement* sink = nullptr;
  g_object_get(pipeline_, "audio-sink", &sink, nullptr);
  if (sink != nullptr) {
    sink_label_.Set(sink, title_, singer_);
    gst_object_unref(sink);
  }
  ReportDuration();
  ReportSeekable();
  // Its start was fetched during the song before; should the link not have kept up, it is waited
  // for as any song's start.
  sounded_ = false;
  if (following_received_) {
    ApplyLead(*std::exchange(following_received_, std::nullopt));
    ReportAllReceived();
  } else {
    SetSinkQueueTime(kSinkQueueTime);
  }
  // Read from its download, its start may well be past the buffer, in the queue before the sink
  // that took the song before's end: the download says whether it is in.
  const BufferGate::Step step = gate_.BeginSong(slow_link_, DownloadAheadMs(0));
  if (step != BufferGate::Step::kNone) {
    Apply(step);
  } else if (GST_STATE(pipeline_) == GST_STATE_PLAYING) {
    StartPolling(kStartPollMs);
  }
}

void Stream::OnReceived(GstMessage* message) {
  const Received received = ReadReceived(message);
  // The message can be read after the hand-over that its song's end let happen: whose it is, its
  // source's address tells.
  bool this_songs = !hand_over_.AnyFollowing();
  if (!this_songs && GST_IS_URI_HANDLER(GST_MESSAGE_SRC(message))) {
    gchar* uri = gst_uri_handler_get_uri(GST_URI_HANDLER(GST_MESSAGE_SRC(message)));
    this_songs = uri != nullptr && source_ == uri && !all_received_;
    g_free(uri);
  }
  if (!this_songs) {  // the following song's, all in before its turn
    following_received_ = received;
    return;
  }
  ApplyLead(received);
  ReportAllReceived();
}

void Stream::ReportAllReceived() {
  all_received_ = true;
  Report([](StreamListener& listener) { listener.OnAllReceived(); });
}

// The song is all received: the queue before the sink may take its last seconds, so that the
// following address is handed over that long before the end.
void Stream::ApplyLead(const Received& received) {
  if (duration_ms_ <= 0 || received.bytes == 0 || received.first_byte_us < received.setup_us) {
    return;
  }
  const double seconds = static_cast<double>(duration_ms_) / 1000.0;
  const double bytes_per_second = static_cast<double>(received.bytes) / seconds;
  const double start_bytes = bytes_per_second * BufferGate::kStartPercent / 100.0 *
                             static_cast<double>(kBufferAhead) / GST_SECOND;
  const double connecting = static_cast<double>(received.first_byte_us - received.setup_us) / 1e6;
  const double receiving =
      static_cast<double>(std::max<gint64>(received.end_us - received.first_byte_us, 1)) / 1e6;
  const double throughput = static_cast<double>(received.bytes) / receiving;
  slow_link_ = throughput < bytes_per_second;
  const auto lead = static_cast<GstClockTime>(
                        kLeadSafety * (connecting + start_bytes / throughput) * GST_SECOND) +
                    kLeadMargin;
  // A link that took most of the song to bring it is idle from here: the following address may
  // have it at once.
  const auto left =
      static_cast<GstClockTime>(std::max<qint64>(duration_ms_ - PositionNow(), 0)) * GST_MSECOND;
  const bool took_most_of_the_song = receiving > seconds / 2;
  const GstClockTime time =
      std::clamp(took_most_of_the_song ? std::max(lead, left) : lead, kSinkQueueTime, kLongestLead);
  SetSinkQueueTime(time);
}

// This song has played out; the following one never began: it is reported as begun, and failed,
// as if it had been opened after this one.
void Stream::EndBeforeFailedFollowing() {
  bool superseded = false;
  const std::optional<Following> failed = hand_over_.TakeNeverBegun(superseded);
  if (!failed) return;
  StopPolling();
  uri_ = failed->uri;
  source_ = failed->uri;
  download_.reset();
  Report([token = failed->token](StreamListener& listener) { listener.OnFollowingStarted(token); });
  if (!superseded) Fail();
}

void Stream::Close() {
  AssertOnOwnThread();
  StopPolling();
  CancelOutputRetry();
  CancelSwitch();
  reconnect_.Cancel();
  preload_hold_.End();
  sink_label_.Clear();
  hand_over_.Clear();
  if (pipeline_ != nullptr) {
    // It usually runs while the next address starts, whose threads get the processor first: the
    // old sound is muted at once, the rest is housekeeping.
    g_object_set(pipeline_, "mute", TRUE, nullptr);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kHousekeepingNice);
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_remove_watch(bus);
    SetState(GST_STATE_NULL);
    CloseSink();
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
  }
  download_.reset();  // nobody reads it now; the last owner's going ends the fetch
  g_main_loop_quit(loop_);
}

void Stream::OnMessage(GstMessage* message) {
  AssertOnOwnThread();
  if (pipeline_ == nullptr) return;
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
      OnError(message);
      break;
    case GST_MESSAGE_EOS:
      if (hand_over_.Failed()) {
        EndBeforeFailedFollowing();
        break;
      }
      SwitchNow();  // a following song shorter than the sink's buffer
      ended_ = true;
      StopPolling();
      ReportPosition(false);
      ReportDuration();  // an answer without a length, or with a wrong one, has one at its end
      ReportRanOut();
      Report([](StreamListener& listener) { listener.OnEnded(); });
      break;
    case GST_MESSAGE_STATE_CHANGED:
      if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_)) {
        GstState state = GST_STATE_NULL;
        gst_message_parse_state_changed(message, nullptr, &state, nullptr);
        OnStateChanged(state);
        SetDeferredState();
      }
      break;
    case GST_MESSAGE_ASYNC_DONE:
      OnPrerolled();
      SetDeferredState();
      break;
    case GST_MESSAGE_DURATION_CHANGED:
      // The following song's, before it is the one reported: it reports its own at its start.
      if (!hand_over_.AnyFollowing()) ReportDuration();
      break;
    case GST_MESSAGE_BUFFERING:
      OnBuffering(message);
      break;
    case GST_MESSAGE_STREAM_START:
      OnStreamStart();
      break;
    case GST_MESSAGE_APPLICATION:
      if (gst_message_has_name(message, "first-sound")) OnFirstSound(message);
      if (gst_message_has_name(message, "received")) OnReceived(message);
      if (gst_message_has_name(message, "handed-over")) OnHandedOver();
      if (gst_message_has_name(message, "ranges")) OnRangesKnown(message);
      break;
    case GST_MESSAGE_ELEMENT:  // a missing plugin, which the error that follows is about
      if (std::optional<MissingPlugin> missing = MissingMediaPlugin(message)) {
        missing_plugins_.push_back(std::move(*missing));
      }
      break;
    case GST_MESSAGE_CLOCK_LOST:  // the sink's device went away; playing again picks a clock
      // Through SetState, so that a pipeline still moving on to PLAYING is not knocked off it
      // (it picks the new clock on its way); paused, the next play picks it.
      if (wanted_state_ == GST_STATE_PLAYING) {
        SetState(GST_STATE_PAUSED);
        SetState(GST_STATE_PLAYING);
      }
      break;
    default:
      break;
  }
}

void Stream::OnError(GstMessage* message) {
  if (failed_) return;
  if (IsFromSink(message)) {
    LoseOutput();
    return;
  }
  if (hand_over_.HandedOver()) {
    // This song's data had all passed when the following address was handed over: the error is
    // that address's. This song still plays its last second out.
    if (hand_over_.Fail()) {
      failure_ = Classify(message, true);
      run_out_ = {};
      if (GST_STATE_TARGET(pipeline_) == GST_STATE_PLAYING) PollSteadily();
    }
    return;
  }
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  // The HTTP source reports a connection reset on its retry only as a failed stream of its own.
  GstElement* source = nullptr;
  g_object_get(pipeline_, "source", &source, nullptr);
  const bool unreadable = (error != nullptr && error->domain == GST_RESOURCE_ERROR) ||
                          (source != nullptr && GST_MESSAGE_SRC(message) == GST_OBJECT(source));
  const bool range_refused = g_error_matches(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SEEK);
  if (source != nullptr) gst_object_unref(source);
  g_clear_error(&error);
  if (range_refused && sounded_) {
    RefuseSeek();
    return;
  }
  // Before the first sound, an address that cannot be read is a dead address. After it, the
  // source's own retry has already failed: the connection broke, and is taken up again for a
  // while. Anything else (a stream that cannot be decoded, say) will not mend by trying again.
  if (!unreadable || !sounded_) {
    failure_ = Classify(message, !sounded_);
    Fail();
    return;
  }
  const gint64 now = g_get_monotonic_time();
  if (broken_since_ == 0) broken_since_ = now;
  if (now - broken_since_ >= kReconnectWindowUs) {
    Fail();
    return;
  }
  ScheduleReconnect();
}

MediaFailure Stream::Classify(GstMessage* error_message, bool before_sound) const {
  MediaFailure failure;
  if (!before_sound) return failure;
  if (!missing_plugins_.empty()) {
    failure.kind = MediaFailure::Kind::kMissingPlugin;
    for (const MissingPlugin& missing : missing_plugins_) {
      failure.missing << QString::fromStdString(missing.description);
      failure.installer_details << QString::fromStdString(missing.installer_detail);
    }
    return failure;
  }
  GError* error = nullptr;
  gst_message_parse_error(error_message, &error, nullptr);
  if (g_error_matches(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND)) {
    failure.kind = MediaFailure::Kind::kNotFound;
  }
  g_clear_error(&error);
  return failure;
}

void Stream::OnRangesKnown(GstMessage* message) {
  gboolean taken = FALSE;
  gst_structure_get_boolean(gst_message_get_structure(message), "taken", &taken);
  if (hand_over_.AnyFollowing()) {
    following_takes_ranges_ = taken != FALSE;
    return;
  }
  host_takes_ranges_ = taken != FALSE && !range_refused_;
  if (prerolled_) ReportSeekable();
}

// The host sent the whole file where a part was asked for: the pipeline has already let go of
// where the song was, so it starts again from the beginning, and says so.
void Stream::RefuseSeek() {
  range_refused_ = true;
  host_takes_ranges_ = false;
  ReportSeekable();
  Report([](StreamListener& listener) { listener.OnSeekRefused(); });
  Reload(0);
  // Even a seek to the start would ask for a part: past the header.
  gate_.DropWaitingSeek();
}

// A sink opened by itself is not yet playbin's to close when playbin has not taken it in.
void Stream::CloseSink() {
  GstElement* sink = nullptr;
  g_object_get(pipeline_, "audio-sink", &sink, nullptr);
  if (sink == nullptr) return;
  gst_element_set_state(sink, GST_STATE_NULL);
  gst_object_unref(sink);
}

bool Stream::OpenSinkOfPipeline() {
  GstElement* sink = nullptr;
  g_object_get(pipeline_, "audio-sink", &sink, nullptr);
  if (sink == nullptr) return true;
  const bool open = OpenSink(sink);
  gst_object_unref(sink);
  return open;
}

bool Stream::IsFromSink(GstMessage* message) const {
  GstElement* sink = nullptr;
  g_object_get(pipeline_, "audio-sink", &sink, nullptr);
  if (sink == nullptr) return false;
  GstObject* source = GST_MESSAGE_SRC(message);
  const bool from_sink =
      source == GST_OBJECT(sink) ||
      (source != nullptr && gst_object_has_as_ancestor(source, GST_OBJECT(sink)));
  gst_object_unref(sink);
  return from_sink;
}

void Stream::LoseOutput() {
  SwitchNow();
  StopPolling();
  std::optional<qint64> stopped_at;
  if (!output_lost_) {
    output_lost_ = true;
    // Where the sound stopped; a seek already waiting says it better.
    if (const qint64 at = PositionNow(); at > 0) stopped_at = at;
  }
  // Down to NULL lets the sound server's connection go and drops what else the sink posted.
  SetState(GST_STATE_NULL);
  TakeBackHandOver();
  CloseSink();
  prerolled_ = false;
  gate_.CameDown(stopped_at);
  Report([](StreamListener& listener) {
    listener.OnPipelineState("stopped");
    listener.OnOutputLost(true);
  });
  if (wanted_playing_) ScheduleOutputRetry();
}

void Stream::ScheduleOutputRetry() {
  CancelOutputRetry();
  output_retry_.Once(output_delays_.Next(), [this] { TryOutput(); });
}

void Stream::CancelOutputRetry() {
  output_retry_.Cancel();
}

// The pipeline stands in NULL; paused first, so that nothing sounds before it stands where the
// sound stopped.
void Stream::TryOutput() {
  CancelOutputRetry();
  // A fresh sink each time, opened by itself first: playbin refuses every later start once its
  // sink failed to open within it.
  const AudioSink sink = MakeAudioSink(SinkSearch::kAgainNow);
  GstElement* element =
      sink.element != nullptr ? GST_ELEMENT(gst_object_ref_sink(sink.element)) : nullptr;
  if (element == nullptr || sink.silent || !OpenSink(element)) {
    if (element != nullptr) gst_object_unref(element);
    Report([](StreamListener& listener) { listener.OnOutputLost(true); });
    if (wanted_playing_) ScheduleOutputRetry();
    return;
  }
  sink_label_.Set(element, title_, singer_);
  WatchFirstSounds(element);
  g_object_set(pipeline_, "audio-sink", element, nullptr);
  gst_object_unref(element);
  silent_sink_ = false;
  if (SetState(GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    LoseOutput();
  }
}

// Connects a sink that is not yet in the pipeline to its sound server; it stays open.
bool Stream::OpenSink(GstElement* sink) {
  if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) return true;
  gst_element_set_state(sink, GST_STATE_NULL);
  return false;
}

void Stream::ScheduleReconnect() {
  StopPolling();
  gate_.Reconnect(std::max<qint64>(PositionNow(), 0));
  // Down to NULL also drops what else the broken pipeline posted about the break.
  SetState(GST_STATE_NULL);
  if (source_ != uri_) {  // the prepared download failed: the host is asked again
    source_ = uri_;
    download_.reset();
    g_object_set(pipeline_, "uri", source_.c_str(), nullptr);
  }
  prerolled_ = false;
  Report([](StreamListener& listener) { listener.OnBuffering(0); });
  reconnect_.Once(reconnect_delays_.Next(), [this] { Reconnect(); });
}

void Stream::Reconnect() {
  // Paused: nothing may sound before the pipeline stands where the song broke off.
  SetState(GST_STATE_PAUSED);
}

void Stream::OnBuffering(GstMessage* message) {
  GstBufferingMode mode = GST_BUFFERING_STREAM;
  gst_message_parse_buffering_stats(message, &mode, nullptr, nullptr, nullptr);
  if (mode == GST_BUFFERING_LIVE) return;  // a live source sets its own pace
  int percent = 0;
  gst_message_parse_buffering(message, &percent);
  gate_.NoteLevel(percent);
  // The following song's buffer: this song's last seconds play out whatever it holds.
  if (hand_over_.AnyFollowing()) return;
  ReportRoom();
  // A seek still to be made or still prerolling lets go once it stands (OnPrerolled): before, the
  // song would sound from where the pipeline started, or a let-go and a hold during the seek's
  // preroll would leave the pipeline's times off by the time played before.
  Apply(gate_.OnLevel(sounded_));
}

void Stream::ReportRoom() {
  // Only while it plays, and once it stands, its length known: a song paused has no room to give.
  // The following song's start is small (a Range of a fraction of a second): a buffer this full
  // rides out the share of the link it takes. A song read from its prepared download fills its
  // buffer from memory, whatever the link does: its download tells when the link is free.
  if (!prerolled_ || !wanted_playing_ || room_reported_ || hand_over_.AnyFollowing() ||
      !(download_ != nullptr ? gate_.Flowing() && DownloadKeepsAhead() : gate_.HasRoom())) {
    return;
  }
  room_reported_ = true;
  // The decoders' larger pieces empty the buffer into them at once, which on a link only a little
  // faster than the song would make it run dry while the start comes in.
  const gint64 playing_us = sounded_at_us_ != 0 ? g_get_monotonic_time() - sounded_at_us_ : 0;
  if (gate_.LinkWellAhead(playing_us / 1000)) GatherDecodedAudio(pipeline_);
  Report(
      [rate = BytesPerSecond()](StreamListener& listener) { listener.OnRoomForFollowing(rate); });
}

// A song read from its download: as far ahead of the sound as a buffer at the room level.
bool Stream::DownloadKeepsAhead() {
  return DownloadAheadMs(std::max<qint64>(position_ms_, 0)) >=
         BufferGate::kRoomPercent / 100.0 * static_cast<double>(kBufferAhead / GST_MSECOND);
}

// How much of the song's sound its download holds past `position_ms`; 0 when it cannot tell.
double Stream::DownloadAheadMs(qint64 position_ms) {
  if (download_ == nullptr) return 0;
  const std::optional<guint64> size = download_->Size();
  if (!size || *size == 0 || duration_ms_ <= 0) return 0;
  const double in_ms = static_cast<double>(download_->BytesIn()) / static_cast<double>(*size) *
                       static_cast<double>(duration_ms_);
  return in_ms - static_cast<double>(position_ms);
}

// Once prerolled, the pipeline moves on to PLAYING by itself, from a thread pool. A state asked
// for before that move ran makes GStreamer drop it, and take every later PAUSED or PLAYING for
// busy: the pipeline would stay paused for good. A state asked for then waits until the
// pipeline has arrived where it was going.
GstStateChangeReturn Stream::SetState(GstState state) {
  wanted_state_ = state;
  state_deferred_ = false;
  if (state == GST_STATE_NULL) gain_confirmed_ = false;  // the sink's stream goes with it
  if (state == GST_STATE_PAUSED || state == GST_STATE_PLAYING) {
    GST_OBJECT_LOCK(pipeline_);
    const bool moving_on = GST_STATE(pipeline_) == GST_STATE_PAUSED &&
                           GST_STATE_NEXT(pipeline_) == GST_STATE_PAUSED &&
                           GST_STATE_PENDING(pipeline_) == GST_STATE_PLAYING &&
                           GST_STATE_RETURN(pipeline_) == GST_STATE_CHANGE_ASYNC;
    GST_OBJECT_UNLOCK(pipeline_);
    if (moving_on) {
      state_deferred_ = true;
      return GST_STATE_CHANGE_ASYNC;
    }
  }
  const GstStateChangeReturn result = gst_element_set_state(pipeline_, state);
  // After a following address failed, playbin now and then refuses the way down from PAUSED
  // once; the same request again goes through. Left in PAUSED, a closed pipeline would keep its
  // streaming threads, and the messages on its bus would keep it alive.
  if (state == GST_STATE_NULL && result == GST_STATE_CHANGE_FAILURE) {
    return gst_element_set_state(pipeline_, state);
  }
  return result;
}

// Only once the pipeline has arrived: a state asked for while it still moves on to PLAYING
// breaks its times (a song played again from its start ended at once).
void Stream::SetDeferredState() {
  if (!state_deferred_) return;
  GST_OBJECT_LOCK(pipeline_);
  const bool arrived = GST_STATE_PENDING(pipeline_) == GST_STATE_VOID_PENDING;
  GST_OBJECT_UNLOCK(pipeline_);
  if (arrived) SetState(wanted_state_);
}

void Stream::LetGo() {
  Apply(gate_.LetGo());
}

void Stream::Apply(BufferGate::Step step) {
  switch (step) {
    case BufferGate::Step::kHold:
      if (GST_STATE_TARGET(pipeline_) == GST_STATE_PLAYING) SetState(GST_STATE_PAUSED);
      [[fallthrough]];
    case BufferGate::Step::kTellLevel:
      Report([percent = gate_.Percent()](StreamListener& listener) {
        listener.OnBuffering(std::min(percent, 99));
      });
      break;
    case BufferGate::Step::kLetGo:
      if (wanted_playing_) SetState(GST_STATE_PLAYING);
      Report([](StreamListener& listener) { listener.OnBuffering(100); });
      break;
    case BufferGate::Step::kNone:
      break;
  }
}

void Stream::OnStateChanged(GstState state) {
  if (state == GST_STATE_PLAYING) {
    run_out_.Restart();  // a pause is no standstill
    ConfirmGainAtServer();
    pace_reported_ = false;
    Report([](StreamListener& listener) { listener.OnPipelineState("playing"); });
    if (hand_over_.Starting()) {  // the song before sounds out first
      ScheduleSwitch();
      PollSteadily();
      return;
    }
    const bool moving = ReportPosition(true) && position_ms_ > 0;
    // A position past the start here has been heard already (on a loaded machine the first
    // poll can come after a break of the link, which must not pass for a dead address).
    if (moving && !sounded_) sounded_at_us_ = g_get_monotonic_time();
    sounded_ = sounded_ || moving;
    // The start poll that would have readied the next address's stream is skipped then.
    if (moving) PrepareNext();
    if (moving) {
      PollSteadily();
    } else {
      StartPolling(kStartPollMs);
    }
  } else if (state == GST_STATE_PAUSED) {
    StopPolling();
    position_read_advancing_ = false;  // the sound stands
    // Else the old position stands until the seek, or until the following song sounds.
    if (!gate_.SeekWaits() && !hand_over_.Starting()) ReportPosition(false);
    Report([](StreamListener& listener) { listener.OnPipelineState("paused"); });
  }
}

// After the first preroll and after each seek: what the stream now says of itself.
void Stream::OnPrerolled() {
  prerolled_ = true;
  ReportDuration();
  ReportSeekable();
  if (const std::optional<qint64> position = gate_.OnPrerolled(wanted_playing_)) {
    Seek(*position);
    return;  // the seek's own preroll comes next
  }
  ReportPosition(false);
  if (output_lost_) {
    output_lost_ = false;
    output_delays_.Reset();
    Report([](StreamListener& listener) { listener.OnOutputLost(false); });
    if (wanted_playing_ && !gate_.Holding()) SetState(GST_STATE_PLAYING);
  }
  Apply(gate_.LetGoIfFilled());
  ReportRoom();
}

void Stream::Fail() {
  if (failed_) return;
  SwitchNow();
  failed_ = true;
  StopPolling();
  Report([failure = failure_](StreamListener& listener) { listener.OnFailed(failure); });
  PrepareNext();
}

// Once per stream, after its address played or failed: the next address's stream gets ready
// while this one plays, not while the next one starts.
void Stream::PrepareNext() {
  if (!next_prepared_) {
    next_prepared_ = true;
    if (hooks_.done_starting) hooks_.done_starting();
  }
}

void Stream::StartPolling(guint interval_ms) {
  StopPolling();
  poll_interval_ms_ = interval_ms;
  start_polls_ = 0;
  poll_.Start(interval_ms, [this] { return OnPoll(); });
}

void Stream::StopPolling() {
  poll_.Cancel();
}

bool Stream::OnPoll() {
  const bool moved = ReportPosition(GST_STATE(pipeline_) == GST_STATE_PLAYING) && position_ms_ > 0;
  if (hand_over_.Failed() && run_out_.RanOut(position_ms_, duration_ms_, g_get_monotonic_time())) {
    EndBeforeFailedFollowing();
    return false;
  }
  if (moved && !hand_over_.Starting()) {  // polled only while playing: the sound runs
    if (!sounded_) sounded_at_us_ = g_get_monotonic_time();
    sounded_ = true;
    broken_since_ = 0;
    reconnect_delays_.Reset();
    // Its buffer fills from memory: how far its download is ahead is read as the position moves.
    if (download_ != nullptr) ReportRoom();
  }
  if (poll_interval_ms_ == kStartPollMs) {
    if (!moved && ++start_polls_ < kStartPolls) return true;
    PrepareNext();
  } else if (!hand_over_.AnyFollowing()) {
    // A length only estimated at first (Ogg over HTTP, an answer without one) is told better
    // while the song comes in; not every correction is announced.
    ReportDuration();
  }
  PollSteadily();  // replaces this source
  return false;
}

// The next poll: when the window's next change of the position is due, or for the stream's own
// watch; none when neither wants one.
void Stream::PollSteadily() {
  qint64 delay = 0;
  if (report_step_ms_ > 0) {
    const qint64 at = std::max<qint64>(position_ms_, 0);
    delay =
        std::min(report_step_ms_ - at % report_step_ms_, kSecondMs - at % kSecondMs) + kPastDueMs;
    if (!pace_reported_) delay = std::min(delay, kPaceProbeMs);
  }
  if (broken_since_ != 0 || hand_over_.Failed() || hand_over_.Starting()) {
    delay = delay == 0 ? kWatchMs : std::min<qint64>(delay, kWatchMs);
  }
  if (delay == 0) {
    StopPolling();
    return;
  }
  StartPolling(static_cast<guint>(delay));
}

void Stream::SetPositionShown(bool shown) {
  AssertOnOwnThread();
  report_step_ms_ = shown ? kSecondMs : 0;
  // Shown again: the position is read at once, not at the next step.
  if (pipeline_ != nullptr && GST_STATE(pipeline_) == GST_STATE_PLAYING &&
      poll_interval_ms_ != kStartPollMs) {
    if (report_step_ms_ > 0) ReportPosition(true);
    PollSteadily();
  }
}

bool Stream::ReportPosition(bool playing) {
  gint64 position = 0;
  if (hand_over_.Starting()) {
    // The pipeline's position is the new song's already: the song before is where its end is
    // less what is still to be heard of it.
    const std::optional<GstClockTime> left = UntilFirstSound();
    if (!left || duration_ms_ < 0) return false;
    position = std::max<gint64>(duration_ms_ * GST_MSECOND - static_cast<gint64>(*left), 0);
  } else if (!QueryPosition(&position)) {
    return false;
  }
  const qint64 milliseconds = Milliseconds(position);
  position_read_us_ = g_get_monotonic_time();
  position_read_advancing_ = playing && position_ms_ >= 0 && milliseconds > position_ms_;
  if (milliseconds != position_ms_) {
    pace_reported_ = pace_reported_ || position_read_advancing_;
    position_ms_ = milliseconds;
    Report([milliseconds, advancing = position_read_advancing_](StreamListener& listener) {
      listener.OnPosition(milliseconds, advancing);
    });
  }
  return true;
}

bool Stream::QueryPosition(gint64* nanoseconds) const {
  return gst_element_query_position(pipeline_, GST_FORMAT_TIME, nanoseconds) && *nanoseconds >= 0;
}

// Where the sound is, read now: the last reading can be a second old. Never behind that reading,
// which a sink that has just lost its sound server may well be.
qint64 Stream::PositionNow() {
  qint64 now = position_ms_;
  if (position_read_advancing_ && position_ms_ >= 0) {
    // A sink that has just lost its sound server no longer tells; the sound went on since.
    const gint64 elapsed_ms = (g_get_monotonic_time() - position_read_us_) / 1000;
    now = bar_pace::Since(position_ms_, elapsed_ms, duration_ms_ > 0 ? duration_ms_ : INT64_MAX);
  }
  gint64 position = 0;
  if (hand_over_.Starting() || !QueryPosition(&position)) return now;
  return std::max(Milliseconds(position), now);
}

// A song that ran out stands at its length: the last position read can fall short of it by a
// resampled rate's rounding, or by a length only estimated.
void Stream::ReportRanOut() {
  if (duration_ms_ > 0 && position_ms_ < duration_ms_) {
    position_ms_ = duration_ms_;
    Report([end = duration_ms_](StreamListener& listener) { listener.OnPosition(end, false); });
  }
}

void Stream::ReportDuration() {
  gint64 duration = -1;
  if (!gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) || duration < 0) {
    if (!ended_ || position_ms_ <= 0) return;
    duration = 0;  // a song that never told its length has it at its end
  }
  qint64 milliseconds = Milliseconds(duration);
  // A length guessed from a nominal bitrate (Ogg over HTTP) can fall far short of the song: once
  // the song played past it, it is no length at all, until the end tells the real one.
  if (position_ms_ > milliseconds + kSecondMs) milliseconds = ended_ ? position_ms_ : -1;
  if (milliseconds != duration_ms_) {
    duration_ms_ = milliseconds;
    Report([milliseconds](StreamListener& listener) { listener.OnDuration(milliseconds); });
  }
}

void Stream::ReportSeekable() {
  GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
  gboolean seekable = FALSE;
  if (gst_element_query(pipeline_, query)) {
    gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
  }
  gst_query_unref(query);
  if (host_takes_ranges_ == false) seekable = FALSE;
  if (seekable_ != (seekable != FALSE)) {
    seekable_ = seekable != FALSE;
    Report([seekable = *seekable_](StreamListener& listener) { listener.OnSeekable(seekable); });
  }
}

// What the pipeline holds, read back.
void Stream::ReportGain() {
  gdouble gain = 0;
  gboolean muted = FALSE;
  g_object_get(pipeline_, "volume", &gain, "mute", &muted, nullptr);
  Report(
      [gain, muted = muted != FALSE](StreamListener& listener) { listener.OnGain(gain, muted); });
}

// PipeWire 0.3 (Debian 12) drops the volume a stream asks for as it connects: it would sound at
// full volume whatever the slider says. Told again once the sink's stream stands, the server
// keeps it; only once for each of the sink's streams, so that a change in the desktop's mixer
// is not undone by a pause.
void Stream::ConfirmGainAtServer() {
  if (gain_confirmed_) return;
  gain_confirmed_ = true;
  g_object_set(pipeline_, "volume", gain_, "mute", static_cast<gboolean>(muted_), nullptr);
}

void Stream::Report(std::function<void(StreamListener&)> report) {
  if (link_ == nullptr) return;
  const std::lock_guard lock(link_->mutex);
  if (link_->owner == nullptr) return;
  QMetaObject::invokeMethod(
      link_->owner,
      [link = link_, report = std::move(report)] {
        if (link->listener != nullptr) report(*link->listener);
      },
      Qt::QueuedConnection);
}
