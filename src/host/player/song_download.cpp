#include "host/player/song_download.h"

#include <curl/curl.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

}  // namespace

struct SongDownload::State {
  State(std::string address_uri, guint64 start) : uri(std::move(address_uri)), start_bytes(start) {}
  ~State() {
    if (failure != nullptr) g_error_free(failure);
    if (headers != nullptr) gst_event_unref(headers);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  const std::string uri;
  const guint64 start_bytes;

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

  void Run();  // the download's thread
  bool Cancelled();
  void Fail(GError* error);  // takes `error`
  void BecomeWhole();
};

namespace {

// What curl takes and gives for its numbers.
using CurlLong = long;  // NOLINT(google-runtime-int)

// A link that broke mid-answer is taken up where it broke, as often as the HTTP source would.
constexpr int kRetries = 3;
// As the HTTP source's own timeout: a host that sends nothing for this long has gone.
constexpr CurlLong kIdleSeconds = 15;

bool CurlReady() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// What the HTTP source playbin uses calls itself, so that the following row is asked for as
// the row playing was.
const std::string& UserAgent() {
  static const std::string agent = [] {
    std::string found;
    if (GstElement* source = gst_element_factory_make("souphttpsrc", nullptr)) {
      gchar* value = nullptr;
      g_object_get(source, "user-agent", &value, nullptr);
      if (value != nullptr) found = value;
      g_free(value);
      gst_object_unref(source);
    }
    if (const std::size_t at = found.find("{VERSION}"); at != std::string::npos) {
      guint major = 0, minor = 0, micro = 0, nano = 0;
      gst_version(&major, &minor, &micro, &nano);
      found.replace(
          at, 9, std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro));
    }
    while (!found.empty() && found.back() == ' ') found.pop_back();
    return found;
  }();
  return agent;
}

// The proxy the HTTP source would take: its environment's, else the desktop's for `uri`.
// Empty: curl's own reading of the environment, or none.
std::string ProxyFor(const std::string& uri) {
  if (g_getenv("http_proxy") != nullptr) return {};
  gchar** proxies =
      g_proxy_resolver_lookup(g_proxy_resolver_get_default(), uri.c_str(), nullptr, nullptr);
  std::string proxy;
  for (gchar** entry = proxies; entry != nullptr && *entry != nullptr; ++entry) {
    if (g_str_has_prefix(*entry, "direct://")) break;
    proxy = *entry;
    break;
  }
  g_strfreev(proxies);
  return proxy;
}

// One answer's headers as the HTTP source passes them down: a sticky "http-headers" event.
GstEvent* HeadersEventOf(const std::string& uri, CurlLong status,
                         const std::vector<std::pair<std::string, std::string>>& fields) {
  GstStructure* response = gst_structure_new_empty("response-headers");
  for (const auto& [name, value] : fields) {
    gst_structure_set(response, name.c_str(), G_TYPE_STRING, value.c_str(), nullptr);
  }
  GstStructure* event =
      gst_structure_new("http-headers", "uri", G_TYPE_STRING, uri.c_str(), "http-status-code",
                        G_TYPE_UINT, static_cast<guint>(status), nullptr);
  gst_structure_set(event, "response-headers", GST_TYPE_STRUCTURE, response, nullptr);
  gst_structure_free(response);
  return gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM_STICKY, event);
}

// A failed answer as the HTTP source reports it, so that a missing song reads as one.
GError* ErrorOf(CURLcode code, CurlLong status) {
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    const GstResourceError kind = status == 404 ? GST_RESOURCE_ERROR_NOT_FOUND
                                  : status == 401 || status == 402 || status == 403 || status == 407
                                      ? GST_RESOURCE_ERROR_NOT_AUTHORIZED
                                      : GST_RESOURCE_ERROR_OPEN_READ;
    return g_error_new(GST_RESOURCE_ERROR, kind, "the host answered %ld", status);
  }
  const GstResourceError kind =
      code == CURLE_COULDNT_RESOLVE_HOST ? GST_RESOURCE_ERROR_NOT_FOUND
      : code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_OPERATION_TIMEDOUT
          ? GST_RESOURCE_ERROR_READ
          : GST_RESOURCE_ERROR_OPEN_READ;
  return g_error_new_literal(GST_RESOURCE_ERROR, kind, curl_easy_strerror(code));
}

bool LinkBroke(CURLcode code) {
  return code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
         code == CURLE_GOT_NOTHING || code == CURLE_OPERATION_TIMEDOUT;
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

const std::string* FieldOf(const std::vector<std::pair<std::string, std::string>>& fields,
                           const char* wanted) {
  for (const auto& [name, value] : fields) {
    if (g_ascii_strcasecmp(name.c_str(), wanted) == 0) return &value;
  }
  return nullptr;
}

// One answer of the download: the song from `from` on, or the whole song from a host that
// ignores the Range.
struct Answer {
  SongDownload::State& state;
  CURL* curl;
  guint64 from;
  std::vector<std::pair<std::string, std::string>> fields;  // of the latest response
  bool body_begun = false;
  guint64 skip = 0;  // of the body, bytes already held: its host ignored the Range

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& answer = *static_cast<Answer*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      answer.fields.clear();  // a redirection's or an interim answer's are not the song's
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      answer.fields.emplace_back(Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)));
    }
    return size * count;
  }

  void BeginBody();

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto& answer = *static_cast<Answer*>(self);
    if (!answer.body_begun) answer.BeginBody();
    const size_t length = size * count;
    {
      const std::lock_guard lock(answer.state.mutex);
      if (answer.state.cancelled) return CURL_WRITEFUNC_ERROR;
      size_t at = 0;
      if (answer.skip > 0) {
        at = static_cast<size_t>(std::min<guint64>(answer.skip, length));
        answer.skip -= at;
      }
      if (at < length) {
        if (answer.state.times.first_byte_us == 0) {
          answer.state.times.first_byte_us = g_get_monotonic_time();
        }
        answer.state.bytes.append(data + at, length - at);
      }
    }
    answer.state.changed.notify_all();
    return length;
  }

  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Answer*>(self)->state.Cancelled() ? 1 : 0;
  }
};

// The answer's headers are in: what they say of the song's size, and whether the host sent a
// part or, ignoring the Range, the whole song.
void Answer::BeginBody() {
  body_begun = true;
  CurlLong status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const std::lock_guard lock(state.mutex);
  if (state.headers == nullptr) state.headers = HeadersEventOf(state.uri, status, fields);
  if (status == 206) {
    if (const std::string* range = FieldOf(fields, "Content-Range")) {
      if (const std::optional<guint64> total = TotalOfContentRange(range->c_str())) {
        state.size = total;
      }
    }
    return;
  }
  skip = from;  // the whole song came again: what is held already is passed over
  if (const std::string* length = FieldOf(fields, "Content-Length")) {
    state.size = g_ascii_strtoull(length->c_str(), nullptr, 10);
  }
}

// Sends the request of `answer`: the song from `held` on, to `end` (0: to the song's end).
CURLcode Ask(Answer& answer, const std::string& uri, guint64 held, guint64 end,
             const std::string& proxy) {
  CURL* curl = answer.curl;
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, uri.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kIdleSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kIdleSeconds);
  if (!UserAgent().empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, UserAgent().c_str());
  if (!proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  std::string range;
  if (held > 0 || end > 0) {
    range = std::to_string(held) + "-" + (end > 0 ? std::to_string(end - 1) : "");
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Answer::OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Answer::OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Answer::OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &answer);
  return curl_easy_perform(curl);
}

}  // namespace

bool SongDownload::State::Cancelled() {
  const std::lock_guard lock(mutex);
  return cancelled;
}

void SongDownload::State::Run() {
  CURL* curl = CurlReady() ? curl_easy_init() : nullptr;
  if (curl == nullptr) {
    Fail(g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ,
                             "no HTTP client for the address"));
    return;
  }
  const std::string proxy = ProxyFor(uri);
  // The part fetched now: the song's start, or, once that is in and the rest is wanted, the rest.
  guint64 end = start_bytes;
  bool start_step = start_bytes > 0;
  int retries = 0;
  for (;;) {
    guint64 held = 0;
    {
      const std::lock_guard lock(mutex);
      if (cancelled) break;
      held = bytes.size();
    }
    Answer answer{.state = *this, .curl = curl, .from = held, .fields = {}};
    const CURLcode code = Ask(answer, uri, held, end, proxy);
    CurlLong status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (Cancelled()) break;
    if (answer.body_begun && status == 200) {
      // The whole song came (and, broken, comes again whole): there is no start to stop at.
      start_step = false;
      end = 0;
    }
    // Asked for the rest of a song of unknown size whose start was all of it.
    const bool past_the_end = code == CURLE_HTTP_RETURNED_ERROR && status == 416 && held > 0;
    if (code != CURLE_OK && !past_the_end) {
      if (LinkBroke(code) && retries < kRetries) {
        ++retries;
        continue;
      }
      Fail(ErrorOf(code, status));
      break;
    }
    bool all_in = past_the_end;
    bool rest = false;
    {
      std::unique_lock lock(mutex);
      if (!all_in) all_in = size ? bytes.size() >= *size : !start_step;
      if (!all_in && start_step) {
        // The rest waits until the song before it is all in: TakeRest().
        if (!rest_wanted) {
          const gint64 start_ended_us = g_get_monotonic_time();
          changed.wait(lock, [this] { return rest_wanted || cancelled; });
          waited_us = g_get_monotonic_time() - start_ended_us;
        }
        rest = !cancelled;
      }
    }
    if (all_in) {
      BecomeWhole();
      break;
    }
    if (!rest) break;
    start_step = false;  // the rest now, to the song's end
    end = 0;
    retries = 0;
  }
  curl_easy_cleanup(curl);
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
    state->Run();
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
  // The thread sees it at its next wake-up (a second at most, waiting on a silent host) and
  // ends its fetch there.
}

void SongDownload::TakeRest() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->rest_wanted = true;
  }
  state_->changed.notify_all();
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
  // A local file is at hand already: it plays from its own address.
  const char* scheme = g_uri_peek_scheme(uri.c_str());
  if (scheme == nullptr || (g_strcmp0(scheme, "http") != 0 && g_strcmp0(scheme, "https") != 0)) {
    return nullptr;
  }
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
