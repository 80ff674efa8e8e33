// The media module: MediaPlayback over GStreamer's playbin.
//
// Each playback has a thread of its own that makes every GStreamer call for it: building the
// pipeline, its state changes and queries, reading its bus, and finally tearing it down. A state
// change can wait on the network or on an audio device; on that thread it holds up nothing but
// its own playback. The UI thread only posts commands to it and receives its reports, queued.
//
// Once an address plays, the next playback's thread is started ahead, its pipeline made, so that
// a new address goes straight to the network.

#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "host/player/media_engine.h"

namespace {

// The position is asked this often until it first moves (for a second at most), so that the
// start of the sound is reported at once; then as often as the seek bar can show a change.
constexpr guint kStartPollMs = 1;
constexpr int kStartPolls = 1000;
constexpr guint kPollMs = 100;

// playbin's flags: audio only (no video or subtitle sinks to set up), through its own volume.
constexpr guint kPlayFlagAudio = 1U << 1;
constexpr guint kPlayFlagSoftVolume = 1U << 4;

// The lowest priority, for a thread that only tears down.
constexpr int kHousekeepingNice = 19;

constexpr qint64 Milliseconds(gint64 nanoseconds) {
  return nanoseconds / GST_MSECOND;
}

// The audio sink, found once. autoaudiosink tries every output it knows (PulseAudio, JACK,
// OSS...) each time a pipeline starts, several milliseconds without a sound card, and falls back
// to a fake sink; the sink it settles on is made directly instead. Found on a playback thread:
// the UI thread never waits for a sound server. While only the fake sink is found (a sound
// server not started yet, say), each spare stream looks again, on no address's way.
struct AudioSink {
  GstElementFactory* factory = nullptr;
  bool fake = false;  // no device: a fake sink, which has to keep time itself
};

GstElementFactory* ChildFactory(GstElement* bin) {
  GstElementFactory* factory = nullptr;
  GstIterator* children = gst_bin_iterate_elements(GST_BIN(bin));
  GValue child = G_VALUE_INIT;
  if (gst_iterator_next(children, &child) == GST_ITERATOR_OK) {
    factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&child)));
    if (factory != nullptr) {
      gst_object_ref(factory);
    }
    g_value_unset(&child);
  }
  gst_iterator_free(children);
  return factory;
}

AudioSink FindAudioSink() {
  AudioSink sink;
  if (GstElement* probe = gst_element_factory_make("autoaudiosink", nullptr)) {
    gst_object_ref_sink(probe);
    // It chooses on the way to READY, opening and closing each candidate device.
    if (gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
      sink.factory = ChildFactory(probe);
    }
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
  }
  if (sink.factory == nullptr) {
    sink.factory = gst_element_factory_find("fakesink");
  }
  sink.fake = sink.factory != nullptr &&
              std::strcmp(gst_plugin_feature_get_name(sink.factory), "fakesink") == 0;
  return sink;
}

// Factories are never released: the registry holds them as long as the program runs anyway.
GstElement* MakeAudioSink(bool look_again_if_fake) {
  static std::mutex mutex;
  static AudioSink found;
  static bool looked = false;
  AudioSink sink;
  {
    const std::lock_guard lock(mutex);
    if (!looked || (look_again_if_fake && found.fake)) {
      found = FindAudioSink();
      looked = true;
    }
    sink = found;
  }
  if (sink.factory == nullptr) {
    return nullptr;
  }
  GstElement* element = gst_element_factory_create(sink.factory, nullptr);
  if (element != nullptr && sink.fake) {
    g_object_set(element, "sync", TRUE, nullptr);  // plays in real time, as a device would
  }
  return element;
}

class GstPlayback;
class Stream;

// What a playback and its thread share. The thread posts its reports to `owner` only while the
// playback lives: the playback clears `owner` as it goes, under the mutex, so a report never
// reaches a widget that is gone, and one already queued finds `playback` null and is dropped.
struct Link {
  std::mutex mutex;
  QObject* owner = nullptr;         // guarded by `mutex`
  GstPlayback* playback = nullptr;  // UI thread only
};

// Runs `command` on the stream's thread, after those posted before it.
void Post(Stream* stream, std::function<void(Stream&)> command);

// The threads of the streams: how many still run, so that the program can give them a moment at
// exit (a teardown cut off halfway may leave a sound server with a dangling stream), and the
// spare one, started ahead. Never destroyed: a thread may finish after the exit's wait gave up.
struct Streams {
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
  Stream* spare = nullptr;  // made ready, not yet taken
  bool exiting = false;
};

Streams& AllStreams() {
  static auto* const streams = new Streams;
  return *streams;
}

// A new thread running a new stream; a spare one offers itself once its pipeline is made.
Stream* Launch(bool spare);

// A spare stream, or a new one when none is ready. UI thread.
Stream* TakeStream() {
  Streams& streams = AllStreams();
  {
    const std::lock_guard lock(streams.mutex);
    if (Stream* spare = std::exchange(streams.spare, nullptr)) {
      return spare;
    }
  }
  return Launch(false);
}

void LaunchSpare() {
  Streams& streams = AllStreams();
  {
    const std::lock_guard lock(streams.mutex);
    if (streams.spare != nullptr || streams.exiting) {
      return;
    }
  }
  Launch(true);
}

// The thread's side of a playback: the pipeline and what is known of it. Runs on its thread only.
class Stream {
 public:
  explicit Stream(bool spare)
      : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), spare_(spare) {}
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  GMainContext* Context() const { return context_; }

  // Makes the pipeline, then runs the commands posted to the context and watches the bus until
  // Close().
  void Run() {
    g_main_context_push_thread_default(context_);
    Prepare();
    if (!spare_ || Offer()) {
      g_main_loop_run(loop_);
    } else {
      Close();
    }
    g_main_context_pop_thread_default(context_);
  }

  // The first command: the address, for a playback now linked to this stream.
  void Start(std::shared_ptr<Link> link, const std::string& uri, double volume, bool muted) {
    link_ = std::move(link);
    volume_ = volume;
    muted_ = muted;
    if (pipeline_ == nullptr) {
      Fail();
      return;
    }
    g_object_set(pipeline_, "uri", uri.c_str(), "volume", volume_, "mute",
                 static_cast<gboolean>(muted_), nullptr);
    ReportVolume();
  }

  void Play() {
    if (pipeline_ == nullptr || failed_) {
      return;
    }
    if (ended_) {  // again from the start, like a player that stopped at the end
      ended_ = false;
      Seek(0);
    }
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  }

  void Pause() {
    if (pipeline_ != nullptr && !failed_) {
      gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    }
  }

  void Seek(qint64 milliseconds) {
    if (pipeline_ == nullptr || failed_) {
      return;
    }
    if (!prerolled_) {  // a seek before the stream is known waits for it
      pending_seek_ = milliseconds;
      return;
    }
    ended_ = false;
    gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                            milliseconds * GST_MSECOND);
  }

  void SetVolume(double volume) {
    volume_ = volume;
    if (pipeline_ != nullptr) {
      g_object_set(pipeline_, "volume", volume_, nullptr);
      ReportVolume();
    }
  }

  void SetMuted(bool muted) {
    muted_ = muted;
    if (pipeline_ != nullptr) {
      g_object_set(pipeline_, "mute", static_cast<gboolean>(muted_), nullptr);
      ReportVolume();
    }
  }

  // The last command. Stopping may wait for the source's read to give up; nobody waits for it.
  // It usually runs while the next address starts, whose threads get the processor first: the
  // old sound is muted at once, the rest is housekeeping.
  void Close() {
    StopPolling();
    if (pipeline_ != nullptr) {
      g_object_set(pipeline_, "mute", TRUE, nullptr);
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kHousekeepingNice);
      GstBus* bus = gst_element_get_bus(pipeline_);
      gst_bus_remove_watch(bus);
      gst_object_unref(bus);
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
      pipeline_ = nullptr;
    }
    g_main_loop_quit(loop_);
  }

 private:
  void Prepare() {
    static const bool initialized = gst_init_check(nullptr, nullptr, nullptr) != FALSE;
    GstElement* pipeline = initialized ? gst_element_factory_make("playbin", nullptr) : nullptr;
    GstElement* sink = pipeline != nullptr ? MakeAudioSink(spare_) : nullptr;
    if (sink == nullptr) {
      if (pipeline != nullptr) {
        gst_object_unref(gst_object_ref_sink(pipeline));
      }
      return;
    }
    pipeline_ = GST_ELEMENT(gst_object_ref_sink(pipeline));
    g_object_set(pipeline_, "audio-sink", sink, "flags", kPlayFlagAudio | kPlayFlagSoftVolume,
                 nullptr);
    // Of the dozens of messages a start posts, only those read below wake this thread; the
    // filter runs on the thread that posts. The watch is on this thread's context, which Run()
    // made the thread's default.
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer pipeline) {
          return Wanted(message, static_cast<GstObject*>(pipeline)) ? GST_BUS_PASS : GST_BUS_DROP;
        },
        pipeline_, nullptr);
    gst_bus_add_watch(
        bus,
        [](GstBus*, GstMessage* message, gpointer self) -> gboolean {
          static_cast<Stream*>(self)->OnMessage(message);
          return G_SOURCE_CONTINUE;
        },
        this);
    gst_object_unref(bus);
  }

  // False when this spare is not wanted: there is one already, or the program is ending.
  bool Offer() {
    Streams& streams = AllStreams();
    const std::lock_guard lock(streams.mutex);
    if (pipeline_ == nullptr || streams.spare != nullptr || streams.exiting) {
      return false;
    }
    streams.spare = this;
    return true;
  }

  // Once per stream, after its address played or failed: the next address's stream gets ready
  // while this one plays, not while the next one starts.
  void PrepareNext() {
    if (!next_prepared_) {
      next_prepared_ = true;
      LaunchSpare();
    }
  }

  static bool Wanted(GstMessage* message, GstObject* pipeline) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ERROR:
      case GST_MESSAGE_EOS:
      case GST_MESSAGE_ASYNC_DONE:
      case GST_MESSAGE_DURATION_CHANGED:
      case GST_MESSAGE_CLOCK_LOST:
        return true;
      case GST_MESSAGE_STATE_CHANGED:
        return GST_MESSAGE_SRC(message) == pipeline;
      default:
        return false;
    }
  }

  void OnMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ERROR:
        Fail();
        break;
      case GST_MESSAGE_EOS:
        ended_ = true;
        StopPolling();
        ReportPosition();
        Report([](GstPlayback& playback) { ShowState(playback, MediaState::Stopped, true); });
        break;
      case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_)) {
          GstState state = GST_STATE_NULL;
          gst_message_parse_state_changed(message, nullptr, &state, nullptr);
          OnStateChanged(state);
        }
        break;
      case GST_MESSAGE_ASYNC_DONE:
        OnPrerolled();
        break;
      case GST_MESSAGE_DURATION_CHANGED:
        ReportDuration();
        break;
      case GST_MESSAGE_CLOCK_LOST:  // the sink's device went away; playing again picks a clock
        if (GST_STATE_TARGET(pipeline_) == GST_STATE_PLAYING) {
          gst_element_set_state(pipeline_, GST_STATE_PAUSED);
          gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        }
        break;
      default:
        break;
    }
  }

  void OnStateChanged(GstState state) {
    if (state == GST_STATE_PLAYING) {
      Report([](GstPlayback& playback) { ShowState(playback, MediaState::Playing, false); });
      const bool moving = ReportPosition() && position_ms_ > 0;
      StartPolling(moving ? kPollMs : kStartPollMs);
    } else if (state == GST_STATE_PAUSED) {
      StopPolling();
      ReportPosition();
      Report([](GstPlayback& playback) { ShowState(playback, MediaState::Paused, false); });
    }
  }

  // After the first preroll and after each seek: what the stream now says of itself.
  void OnPrerolled() {
    prerolled_ = true;
    if (pending_seek_) {
      const qint64 position = *pending_seek_;
      pending_seek_.reset();
      Seek(position);
    }
    ReportDuration();
    ReportSeekable();
    ReportPosition();
  }

  void Fail() {
    if (failed_) {
      return;
    }
    failed_ = true;
    StopPolling();
    Report([](GstPlayback& playback) { ReportFailure(playback); });
    PrepareNext();
  }

  void StartPolling(guint interval_ms) {
    StopPolling();
    poll_interval_ms_ = interval_ms;
    start_polls_ = 0;
    poll_ = g_timeout_source_new(interval_ms);
    g_source_set_callback(
        poll_, [](gpointer self) -> gboolean { return static_cast<Stream*>(self)->OnPoll(); }, this,
        nullptr);
    g_source_attach(poll_, context_);
  }

  void StopPolling() {
    if (poll_ != nullptr) {
      g_source_destroy(poll_);
      g_source_unref(poll_);
      poll_ = nullptr;
    }
  }

  gboolean OnPoll() {
    const bool moved = ReportPosition() && position_ms_ > 0;
    if (poll_interval_ms_ == kStartPollMs && (moved || ++start_polls_ >= kStartPolls)) {
      PrepareNext();
      StartPolling(kPollMs);  // replaces this source
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  // False when the position is not known yet.
  bool ReportPosition() {
    gint64 position = 0;
    if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) || position < 0) {
      return false;
    }
    const qint64 milliseconds = Milliseconds(position);
    if (milliseconds != position_ms_) {
      position_ms_ = milliseconds;
      Report([milliseconds](GstPlayback& playback) { ShowPosition(playback, milliseconds); });
    }
    return true;
  }

  void ReportDuration() {
    gint64 duration = 0;
    if (!gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration) || duration < 0) {
      return;
    }
    const qint64 milliseconds = Milliseconds(duration);
    if (milliseconds != duration_ms_) {
      duration_ms_ = milliseconds;
      Report([milliseconds](GstPlayback& playback) { ShowDuration(playback, milliseconds); });
    }
  }

  void ReportSeekable() {
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
    gboolean seekable = FALSE;
    if (gst_element_query(pipeline_, query)) {
      gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
    }
    gst_query_unref(query);
    if (seekable_ != (seekable != FALSE)) {
      seekable_ = seekable != FALSE;
      Report([seekable = *seekable_](GstPlayback& playback) { ShowSeekable(playback, seekable); });
    }
  }

  // What the pipeline holds, read back.
  void ReportVolume() {
    gdouble volume = 0;
    gboolean muted = FALSE;
    g_object_get(pipeline_, "volume", &volume, "mute", &muted, nullptr);
    Report([volume, muted = muted != FALSE](GstPlayback& playback) {
      ShowVolume(playback, volume, muted);
    });
  }

  // Queues `report` to the UI thread, for the playback if it still lives then.
  void Report(std::function<void(GstPlayback&)> report) {
    if (link_ == nullptr) {
      return;
    }
    const std::lock_guard lock(link_->mutex);
    if (link_->owner == nullptr) {
      return;
    }
    QMetaObject::invokeMethod(
        link_->owner,
        [link = link_, report = std::move(report)] {
          if (link->playback != nullptr) {
            report(*link->playback);
          }
        },
        Qt::QueuedConnection);
  }

  // On the UI thread; defined after GstPlayback.
  static void ShowState(GstPlayback& playback, MediaState state, bool ended);
  static void ShowPosition(GstPlayback& playback, qint64 milliseconds);
  static void ShowDuration(GstPlayback& playback, qint64 milliseconds);
  static void ShowSeekable(GstPlayback& playback, bool seekable);
  static void ShowVolume(GstPlayback& playback, double volume, bool muted);
  static void ReportFailure(GstPlayback& playback);

  GMainContext* context_;
  GMainLoop* loop_;
  const bool spare_;

  std::shared_ptr<Link> link_;  // null until Start()
  double volume_ = 1;
  bool muted_ = false;
  GstElement* pipeline_ = nullptr;
  GSource* poll_ = nullptr;
  guint poll_interval_ms_ = 0;
  int start_polls_ = 0;
  bool prerolled_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool next_prepared_ = false;
  std::optional<qint64> pending_seek_;
  qint64 position_ms_ = -1;
  qint64 duration_ms_ = -1;
  std::optional<bool> seekable_;
};

void Post(Stream* stream, std::function<void(Stream&)> command) {
  struct Command {
    Stream* stream;
    std::function<void(Stream&)> run;
  };
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* command = static_cast<Command*>(data);
        command->run(*command->stream);
        return G_SOURCE_REMOVE;
      },
      new Command{stream, std::move(command)},
      [](gpointer data) { delete static_cast<Command*>(data); });
  g_source_attach(source, stream->Context());
  g_source_unref(source);
}

Stream* Launch(bool spare) {
  auto* stream = new Stream(spare);
  Streams& streams = AllStreams();
  {
    const std::lock_guard lock(streams.mutex);
    ++streams.running;
  }
  std::thread([stream, &streams] {
    stream->Run();
    delete stream;
    const std::lock_guard lock(streams.mutex);
    --streams.running;
    streams.done.notify_all();
  }).detach();
  return stream;
}

struct WaitForStreamsAtExit {
  WaitForStreamsAtExit() = default;
  WaitForStreamsAtExit(const WaitForStreamsAtExit&) = delete;
  WaitForStreamsAtExit& operator=(const WaitForStreamsAtExit&) = delete;
  ~WaitForStreamsAtExit() {
    Streams& streams = AllStreams();
    std::unique_lock lock(streams.mutex);
    streams.exiting = true;
    if (Stream* spare = std::exchange(streams.spare, nullptr)) {
      Post(spare, [](Stream& stream) { stream.Close(); });
    }
    streams.done.wait_for(lock, std::chrono::seconds(1), [&] { return streams.running == 0; });
  }
};
const WaitForStreamsAtExit wait_for_streams_at_exit;

// The UI thread's side: a child of the owner named "mediaPlayback" whose properties state,
// position, volume and muted show what its pipeline last reported (media_engine.h).
class GstPlayback final : public QObject, public MediaPlayback {
 public:
  GstPlayback(QObject* owner, const QUrl& address, float volume, bool muted, MediaEvents events)
      : QObject(owner),
        events_(std::move(events)),
        link_(std::make_shared<Link>()),
        stream_(TakeStream()) {
    setObjectName(QStringLiteral("mediaPlayback"));
    setProperty("state", QStringLiteral("stopped"));
    setProperty("position", qint64{0});
    link_->owner = owner;
    link_->playback = this;
    Post(stream_, [link = link_, uri = address.toEncoded().toStdString(), volume,
                   muted](Stream& stream) { stream.Start(link, uri, volume, muted); });
  }

  GstPlayback(const GstPlayback&) = delete;
  GstPlayback& operator=(const GstPlayback&) = delete;

  ~GstPlayback() override {
    {
      const std::lock_guard lock(link_->mutex);
      link_->owner = nullptr;
    }
    link_->playback = nullptr;
    Post(stream_, [](Stream& stream) { stream.Close(); });
  }

  // The state is the one asked for, at once, as a player's buttons follow the user; the
  // pipeline's own reports come after. The command goes first, the owner's display after.
  void Play() override {
    Post(stream_, [](Stream& stream) { stream.Play(); });
    SetState(MediaState::Playing);
  }
  void Pause() override {
    Post(stream_, [](Stream& stream) { stream.Pause(); });
    SetState(MediaState::Paused);
  }
  void Seek(qint64 milliseconds) override {
    Post(stream_, [milliseconds](Stream& stream) { stream.Seek(milliseconds); });
  }
  void SetVolume(float volume) override {
    Post(stream_, [volume](Stream& stream) { stream.SetVolume(volume); });
  }
  void SetMuted(bool muted) override {
    Post(stream_, [muted](Stream& stream) { stream.SetMuted(muted); });
  }

 private:
  friend class Stream;

  void SetState(MediaState state) {
    if (state != state_) {
      state_ = state;
      events_.state_changed(state);
    }
  }

  MediaEvents events_;
  std::shared_ptr<Link> link_;
  Stream* stream_;  // owned by its thread, which deletes it after Close()
  MediaState state_ = MediaState::Stopped;
};

void Stream::ShowState(GstPlayback& playback, MediaState state, bool ended) {
  QString name = QStringLiteral("stopped");
  if (state == MediaState::Playing) {
    name = QStringLiteral("playing");
  } else if (state == MediaState::Paused) {
    name = QStringLiteral("paused");
  }
  playback.setProperty("state", name);
  if (ended) {  // the end of the stream stops the player; a pause or play it reports was asked
    playback.SetState(state);
  }
}

void Stream::ShowPosition(GstPlayback& playback, qint64 milliseconds) {
  playback.setProperty("position", milliseconds);
  playback.events_.position_changed(milliseconds);
}

void Stream::ShowDuration(GstPlayback& playback, qint64 milliseconds) {
  playback.events_.duration_changed(milliseconds);
}

void Stream::ShowSeekable(GstPlayback& playback, bool seekable) {
  playback.events_.seekable_changed(seekable);
}

void Stream::ShowVolume(GstPlayback& playback, double volume, bool muted) {
  playback.setProperty("volume", volume);
  playback.setProperty("muted", muted);
}

void Stream::ReportFailure(GstPlayback& playback) {
  // A copy: the owner usually drops the playback, and with it `events_`, from inside.
  const std::function<void()> failed = playback.events_.failed;
  failed();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) MediaPlayback* qz_open_media(
    QObject* owner, const QUrl& address, float volume, bool muted, MediaEvents events) {
  static_assert(std::is_same_v<decltype(&qz_open_media), OpenMediaEntry>);
  return new GstPlayback(owner, address, volume, muted, std::move(events));
}
