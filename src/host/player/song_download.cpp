#include "host/player/song_download.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "host/player/context_timer.h"

namespace {

std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<SongDownload>>& Registry() {
  static auto* downloads = new std::map<std::string, std::weak_ptr<SongDownload>>;
  return *downloads;
}

// The downloads' threads that have not ended.
std::mutex threads_mutex;
std::condition_variable thread_ended;
int threads_running = 0;

std::string NewAddress() {
  static std::atomic<quint64> serial{0};
  return std::string(SongDownload::kScheme) + "://song/" + std::to_string(++serial);
}

// "bytes 0-9999/100000": the whole size after the slash, unless the host put "*" there.
std::optional<guint64> TotalOfContentRange(const char* value) {
  const char* slash = value != nullptr ? std::strchr(value, '/') : nullptr;
  if (slash == nullptr || !g_ascii_isdigit(slash[1])) return std::nullopt;
  return g_ascii_strtoull(slash + 1, nullptr, 10);
}

const char* HeaderOf(const GstStructure* headers, const char* wanted) {
  for (int i = 0; i < gst_structure_n_fields(headers); ++i) {
    const char* name = gst_structure_nth_field_name(headers, i);
    const GValue* value = gst_structure_get_value(headers, name);
    if (g_ascii_strcasecmp(name, wanted) == 0 && G_VALUE_HOLDS_STRING(value)) {
      return g_value_get_string(value);
    }
  }
  return nullptr;
}

}  // namespace

struct SongDownload::State {
  State(std::string address_uri, guint64 start) : uri(std::move(address_uri)), start_bytes(start) {}
  ~State() {
    if (failure != nullptr) g_error_free(failure);
    if (headers != nullptr) gst_event_unref(headers);
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  const std::string uri;
  const guint64 start_bytes;
  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);

  std::mutex mutex;  // guards what readers see
  std::condition_variable changed;
  std::string bytes;  // from the song's first byte on
  std::optional<guint64> size;
  bool whole = false;
  GError* failure = nullptr;
  GstEvent* headers = nullptr;
  bool cancelled = false;
  bool rest_wanted = false;
  Received times;
  gint64 waited_us = 0;  // between the start and the rest: not receiving
  std::vector<std::pair<int, std::function<void(const Received&)>>> when_whole;
  int next_waiter = 0;

  // The download's thread only.
  GstElement* pipeline = nullptr;
  guint64 step_from = 0;    // where the running answer's body begins in the song
  guint64 skip = 0;         // of that body, bytes already held: its host ignored the Range
  bool start_step = false;  // the running answer is the start only
  gint64 start_ended_us = 0;

  void Post(std::function<void(State&)> command);
  void Fetch(guint64 from, guint64 count);
  void FetchRest();
  void EndFetch();
  void OnStepEnded();
  void Fail(GError* error);  // takes `error`
  void BecomeWhole();
  static GstPadProbeReturn OnData(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  void OnHeaders(GstEvent* event);
};

void SongDownload::State::Post(std::function<void(State&)> command) {
  CallOnContext(context, [this, command = std::move(command)] { command(*this); });
}

// One answer: the song from `from` on, `count` bytes of it (0: all the rest).
void SongDownload::State::Fetch(guint64 from, guint64 count) {
  GError* error = nullptr;
  GstElement* source = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, &error);
  if (source == nullptr) {
    Fail(error != nullptr ? error
                          : g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND,
                                                "no source for the address"));
    return;
  }
  step_from = from;
  skip = 0;
  start_step = false;
  const bool ranges =
      g_object_class_find_property(G_OBJECT_GET_CLASS(source), "extra-headers") != nullptr;
  if (ranges && (from > 0 || count > 0)) {
    std::string range = "bytes=" + std::to_string(from) + "-";
    if (count > 0) range += std::to_string(from + count - 1);
    GstStructure* extra =
        gst_structure_new("extra-headers", "Range", G_TYPE_STRING, range.c_str(), nullptr);
    g_object_set(source, "extra-headers", extra, nullptr);
    gst_structure_free(extra);
    start_step = count > 0;
  } else {
    skip = from;  // the whole song comes again: what is held already is passed over
    step_from = 0;
  }
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  pipeline = gst_pipeline_new(nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, sink, nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_link(source, sink);
  GstPad* pad = gst_element_get_static_pad(source, "src");
  gst_pad_add_probe(
      pad,
      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
      &State::OnData, this, nullptr);
  gst_object_unref(pad);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_add_watch(
      bus,
      [](GstBus*, GstMessage* message, gpointer self) -> gboolean {
        auto& state = *static_cast<State*>(self);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
          state.OnStepEnded();
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          GError* error = nullptr;
          gst_message_parse_error(message, &error, nullptr);
          state.EndFetch();
          state.Fail(error);
        }
        return G_SOURCE_CONTINUE;
      },
      this);
  gst_object_unref(bus);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    EndFetch();
    Fail(g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ,
                             "the address could not be opened"));
  }
}

void SongDownload::State::FetchRest() {
  guint64 held = 0;
  {
    const std::lock_guard lock(mutex);
    held = bytes.size();
  }
  Fetch(held, 0);
}

void SongDownload::State::EndFetch() {
  if (pipeline == nullptr) return;
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_remove_watch(bus);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  pipeline = nullptr;
}

// On the source's streaming thread.
GstPadProbeReturn SongDownload::State::OnData(GstPad* /*pad*/, GstPadProbeInfo* info,
                                              gpointer self) {
  auto& state = *static_cast<State*>(self);
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) == 0) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CUSTOM_DOWNSTREAM_STICKY &&
        gst_event_has_name(event, "http-headers")) {
      state.OnHeaders(event);
    }
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_DROP;
  {
    const std::lock_guard lock(state.mutex);
    gsize at = 0;
    if (state.skip > 0) {
      at = static_cast<gsize>(std::min<guint64>(state.skip, map.size));
      state.skip -= at;
    }
    if (at < map.size) {
      if (state.times.first_byte_us == 0) state.times.first_byte_us = g_get_monotonic_time();
      state.bytes.append(reinterpret_cast<const char*>(map.data) + at, map.size - at);
    }
  }
  gst_buffer_unmap(buffer, &map);
  state.changed.notify_all();
  return GST_PAD_PROBE_DROP;  // kept here; the fake sink needs none of it
}

void SongDownload::State::OnHeaders(GstEvent* event) {
  const GstStructure* structure = gst_event_get_structure(event);
  const GstStructure* response = nullptr;
  if (gst_structure_has_field_typed(structure, "response-headers", GST_TYPE_STRUCTURE)) {
    response = gst_value_get_structure(gst_structure_get_value(structure, "response-headers"));
  }
  const std::lock_guard lock(mutex);
  if (headers == nullptr) headers = gst_event_ref(event);
  if (response == nullptr) return;
  if (const std::optional<guint64> total =
          TotalOfContentRange(HeaderOf(response, "Content-Range"))) {
    size = total;
    return;
  }
  // No range in the answer: the whole song, whatever was asked.
  start_step = false;
  if (step_from > 0) {
    skip = step_from;
    step_from = 0;
  }
  if (const char* length = HeaderOf(response, "Content-Length")) {
    size = g_ascii_strtoull(length, nullptr, 10);
  }
}

void SongDownload::State::OnStepEnded() {
  EndFetch();
  bool rest = false;
  {
    const std::lock_guard lock(mutex);
    const bool all_in = size ? bytes.size() >= *size : !start_step;
    if (!all_in && start_step) {
      start_ended_us = g_get_monotonic_time();
      rest = rest_wanted;
      if (!rest) return;  // TakeRest() fetches it
    }
  }
  if (rest) {
    Post([](State& state) { state.FetchRest(); });
    return;
  }
  BecomeWhole();
}

void SongDownload::State::BecomeWhole() {
  std::vector<std::function<void(const Received&)>> calls;
  Received done;
  {
    const std::lock_guard lock(mutex);
    whole = true;
    if (!size) size = bytes.size();
    times.bytes = bytes.size();
    times.end_us = g_get_monotonic_time();
    done = times;
    done.first_byte_us = std::min(done.first_byte_us + waited_us, done.end_us);
    for (auto& [id, call] : when_whole) calls.push_back(std::move(call));
    when_whole.clear();
  }
  changed.notify_all();
  for (const auto& call : calls) call(done);
  g_main_loop_quit(loop);
}

void SongDownload::State::Fail(GError* error) {
  {
    const std::lock_guard lock(mutex);
    if (failure == nullptr) {
      failure = error;
    } else {
      g_error_free(error);
    }
  }
  changed.notify_all();
  g_main_loop_quit(loop);
}

std::shared_ptr<SongDownload> SongDownload::Begin(const std::string& uri, guint64 start_bytes) {
  auto state = std::make_shared<State>(uri, start_bytes);
  state->times.setup_us = g_get_monotonic_time();
  std::shared_ptr<SongDownload> download(new SongDownload(uri, NewAddress(), state));
  {
    const std::lock_guard lock(registry_mutex);
    Registry()[download->address_] = download;
  }
  {
    const std::lock_guard lock(threads_mutex);
    ++threads_running;
  }
  std::thread([state]() mutable {
    g_main_context_push_thread_default(state->context);
    state->Post([](State& running) {
      bool cancelled = false;
      {
        const std::lock_guard lock(running.mutex);
        cancelled = running.cancelled;
      }
      if (!cancelled) running.Fetch(0, running.start_bytes);
    });
    g_main_loop_run(state->loop);
    state->EndFetch();
    g_main_context_pop_thread_default(state->context);
    state.reset();  // its last GStreamer objects go before the thread counts as ended
    const std::lock_guard lock(threads_mutex);
    --threads_running;
    thread_ended.notify_all();
  }).detach();
  return download;
}

bool SongDownload::WaitForAllToEnd(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(threads_mutex);
  return thread_ended.wait_until(lock, deadline, [] { return threads_running == 0; });
}

std::shared_ptr<SongDownload> SongDownload::Find(const std::string& address) {
  const std::lock_guard lock(registry_mutex);
  const auto found = Registry().find(address);
  return found != Registry().end() ? found->second.lock() : nullptr;
}

std::shared_ptr<SongDownload> SongDownload::Live(const std::string& uri) {
  // Looked at outside the registry's lock: a download let go of meanwhile by its last other
  // owner ends here, and its end takes that lock.
  std::vector<std::weak_ptr<SongDownload>> entries;
  {
    const std::lock_guard lock(registry_mutex);
    for (const auto& entry : Registry()) entries.push_back(entry.second);
  }
  for (const std::weak_ptr<SongDownload>& entry : entries) {
    std::shared_ptr<SongDownload> download = entry.lock();
    if (download == nullptr || download->uri_ != uri) continue;
    const std::lock_guard state_lock(download->state_->mutex);
    if (download->state_->failure == nullptr && !download->state_->cancelled) return download;
  }
  return nullptr;
}

SongDownload::SongDownload(std::string uri, std::string address, std::shared_ptr<State> state)
    : uri_(std::move(uri)), address_(std::move(address)), state_(std::move(state)) {}

SongDownload::~SongDownload() {
  {
    const std::lock_guard lock(registry_mutex);
    const auto found = Registry().find(address_);
    if (found != Registry().end() && found->second.expired()) Registry().erase(found);
  }
  {
    const std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
  }
  state_->changed.notify_all();
  // Nothing GStreamer does here: the thread ends its own fetch.
  state_->Post([](State& state) { g_main_loop_quit(state.loop); });
}

void SongDownload::TakeRest() {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->rest_wanted) return;
    state_->rest_wanted = true;
  }
  state_->Post([](State& state) {
    bool fetch = false;
    {
      const std::lock_guard lock(state.mutex);
      fetch = state.start_ended_us != 0 && !state.whole && state.failure == nullptr &&
              !state.cancelled && state.pipeline == nullptr;
      if (fetch) state.waited_us = g_get_monotonic_time() - state.start_ended_us;
    }
    if (fetch) state.FetchRest();
  });
}

SongDownload::Status SongDownload::Read(guint64 offset, guint size, std::string* out,
                                        const std::atomic<bool>& interrupted) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait(lock, [&] {
    return interrupted || state_->bytes.size() > offset || state_->whole ||
           state_->failure != nullptr;
  });
  if (interrupted) return Status::kInterrupted;
  if (state_->bytes.size() > offset) {
    const auto at = static_cast<std::size_t>(offset);
    out->assign(state_->bytes, at, std::min<std::size_t>(size, state_->bytes.size() - at));
    return Status::kData;
  }
  return state_->whole ? Status::kEnd : Status::kFailed;
}

void SongDownload::WakeReaders() {
  // Under the lock, so that a reader between its check and its wait cannot miss it.
  const std::lock_guard lock(state_->mutex);
  state_->changed.notify_all();
}

std::optional<guint64> SongDownload::Size() {
  const std::lock_guard lock(state_->mutex);
  return state_->size;
}

guint64 SongDownload::BytesIn() {
  const std::lock_guard lock(state_->mutex);
  return state_->bytes.size();
}

GstEvent* SongDownload::HeadersEvent() {
  const std::lock_guard lock(state_->mutex);
  return state_->headers != nullptr ? gst_event_ref(state_->headers) : nullptr;
}

GError* SongDownload::Failure() {
  const std::lock_guard lock(state_->mutex);
  return state_->failure != nullptr ? g_error_copy(state_->failure) : nullptr;
}

int SongDownload::WhenWhole(std::function<void(const Received&)> done) {
  std::unique_lock lock(state_->mutex);
  if (!state_->whole) {
    const int id = ++state_->next_waiter;
    state_->when_whole.emplace_back(id, std::move(done));
    return id;
  }
  Received times = state_->times;
  times.first_byte_us = std::min(times.first_byte_us + state_->waited_us, times.end_us);
  lock.unlock();
  done(times);
  return 0;
}

std::shared_ptr<SongDownload> FollowingDownload::For(quint64 token, const std::string& uri,
                                                     guint64 start_bytes) {
  const std::lock_guard lock(mutex_);
  if (download_ == nullptr || token_ != token) {
    download_ = SongDownload::Live(uri);
    if (download_ == nullptr) download_ = SongDownload::Begin(uri, start_bytes);
    token_ = token;
  }
  return download_;
}

void FollowingDownload::DropUnless(quint64 token) {
  std::shared_ptr<SongDownload> dropped;  // let go of outside the lock
  const std::lock_guard lock(mutex_);
  if (token_ != token) dropped = std::move(download_);
}

void SongDownload::Forget(int waiter) {
  const std::lock_guard lock(state_->mutex);
  std::erase_if(state_->when_whole, [waiter](const auto& entry) { return entry.first == waiter; });
}
