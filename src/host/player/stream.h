#pragma once
// One address's pipeline, on a thread of its own that makes every GStreamer call for it: building
// the pipeline, its state changes and queries, reading its bus, and finally tearing it down. A
// state change can wait on the network or on an audio device; on that thread it holds up nothing
// but its own playback. Everything here runs on that thread, but Post().
//
// On a network address the pipeline is held while its buffer fills and let go once enough is
// there, so that a link slower than the song pauses instead of playing on silently and losing
// what comes late. A connection that breaks after the song began is taken up again where it was,
// for a while, before the address counts as failed.
//
// With a following address set, it is handed to the pipeline while the song's last second plays,
// so that the next song follows with no gap; what is reported switches to it only when its sound
// begins.
//
// The sound output failing (the sound server gone, or none there at all) is no fault of the
// address: the pipeline is let down where the sound stopped, and while the user wants to play,
// the output is tried again now and then, and the song goes on from there once it answers.

#include <gst/gst.h>

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/player/buffer_gate.h"
#include "host/player/context_timer.h"
#include "host/player/hand_over.h"
#include "host/player/media_engine.h"
#include "host/player/missing_plugin.h"
#include "host/player/preload_hold.h"
#include "host/player/received_message.h"
#include "host/player/retry_schedule.h"
#include "host/player/run_out_watch.h"
#include "host/player/song_download.h"
#include "host/player/song_label.h"
#include "host/player/song_ref.h"
#include "host/player/stream_listener.h"

class Stream;

// What the stream's owner hears of it, on the stream's thread.
struct StreamHooks {
  // The pipeline is made (the stream passed) or could not be (null): false ends the stream.
  std::function<bool(Stream*)> made;
  // The address began to sound, or failed: a good moment to ready what the next one needs.
  std::function<void()> done_starting;
};

class Stream {
 public:
  // A spare stream is made ahead of any address, and looks for a sound output afresh.
  Stream(bool spare, StreamHooks hooks);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();

  // Runs `command` on the stream's thread, after those posted before it. Any thread.
  void Post(std::function<void(Stream&)> command);

  // The thread's body: makes the pipeline, then carries out commands and reads the bus until
  // Close().
  void Run();

  // The first command: the address, for the playback on the other end of `link`; the title and
  // singer name the song to the sound server.
  // `download`, when not null, is what the pipeline reads the song from (its prepared download);
  // `uri` stays the song's own address, fetched again should the download fail.
  void Start(std::shared_ptr<StreamLink> link, const std::string& uri,
             std::shared_ptr<SongDownload> download, const std::string& title,
             const std::string& singer, double gain, bool muted);
  void Play();
  void Pause();
  void Seek(qint64 milliseconds);
  void SetGain(double gain);
  void SetMuted(bool muted);
  // Shown: the position is reported each second, for the time text. Not: only the start of the
  // sound is reported.
  void SetPositionShown(bool shown);
  // The song to go on to when this one ends, without a gap; an empty `uri` goes on to none. Its
  // token names it in OnFollowingStarted(); each call gives a new one.
  void SetFollowing(const SongRef& song);
  // For a stream the playback may take up in place of the one playing: the pipeline fetches the
  // address's start into its buffer, reporting nothing, and its source then waits on the full
  // buffer; nothing reaches the sink before Adopt(). `bytes_per_second` (the song playing's, 0
  // when not known) sizes that buffer to the time a song's buffer holds.
  void Preload(qint64 bytes_per_second);
  // The playback took this preloaded stream up as the following song it plays now (`token`):
  // it reports as a following song does from its start, what it knows so far included.
  void Adopt(quint64 token);
  // The last command. Stopping may wait for the source's read to give up; nobody waits for it.
  void Close();

 private:
  void AssertOnOwnThread() const;
  void Prepare();
  static GstBusSyncReply Filter(GstBus* bus, GstMessage* message, gpointer pipeline);
  void OnMessage(GstMessage* message);
  void OnError(GstMessage* message);
  // `before_sound`: the address the error is about never sounded.
  MediaFailure Classify(GstMessage* error, bool before_sound) const;
  void OnRangesKnown(GstMessage* message);
  void OnBuffering(GstMessage* message);
  void OnStateChanged(GstState state);
  void OnPrerolled();
  struct Following : SongRef {
    std::shared_ptr<SongDownload> download;  // what the pipeline reads it from; null: `uri`
  };
  static void OnAboutToFinish(GstElement* pipeline, gpointer self);
  void OnStreamStart();
  void BeginFollowing(const Following& following);
  static GstPadProbeReturn OnSinkData(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  void WatchFirstSounds(GstElement* sink);
  void OnFirstSound(GstMessage* message);
  void OnReceived(GstMessage* message);
  void ReportAllReceived();
  void OnHandedOver();
  GstStateChangeReturn SetState(GstState state);
  void SetDeferredState();
  void ApplyLead(const Received& received);
  void ScheduleSwitch();
  void SwitchNow();
  std::optional<GstClockTime> UntilFirstSound() const;
  void CancelSwitch();
  void TakeBackHandOver();
  void TakeUpFollowingHost();
  void SetSinkQueueTime(GstClockTime time);
  void Reload(qint64 milliseconds);
  void EndBeforeFailedFollowing();
  void LetGo();
  void Apply(BufferGate::Step step);
  void ReportRoom();

  bool DownloadKeepsAhead();
  double DownloadAheadMs(qint64 position_ms);
  qint64 BytesPerSecond();
  void ScheduleReconnect();
  void Reconnect();
  void Fail();
  void RefuseSeek();
  void PrepareNext();
  bool IsFromSink(GstMessage* message) const;
  void LoseOutput();
  void ScheduleOutputRetry();
  void CancelOutputRetry();
  void TryOutput();
  static bool OpenSink(GstElement* sink);
  bool OpenSinkOfPipeline();
  void CloseSink();

  void StartPolling(guint interval_ms);
  void PollSteadily();
  void StopPolling();
  bool OnPoll();  // true: poll again at the same interval
  // `playing`: read while the pipeline plays, so that a position moved on is moving on.
  bool ReportPosition(bool playing);
  qint64 PositionNow();
  bool QueryPosition(gint64* nanoseconds) const;  // the pipeline's own, when it can tell
  void ReportRanOut();
  void ReportDuration();
  void ReportSeekable();
  void ReportGain();
  void ConfirmGainAtServer();
  void Report(std::function<void(StreamListener&)> report);

  GMainContext* context_;
  GMainLoop* loop_;
  const bool spare_;
  const StreamHooks hooks_;

  std::shared_ptr<StreamLink> link_;  // null until Start()
  std::string uri_;
  std::string source_;  // what the pipeline reads the song from: `uri_` or its prepared download
  std::shared_ptr<SongDownload> download_;  // kept while the pipeline may read it
  std::string title_;
  std::string singer_;
  double gain_ = 1;
  bool muted_ = false;
  bool gain_confirmed_ = false;  // told again since the sink's stream at the server began
  GstElement* pipeline_ = nullptr;
  ContextTimer poll_{context_};
  guint poll_interval_ms_ = 0;
  qint64 report_step_ms_ = 0;
  int start_polls_ = 0;

  bool wanted_playing_ = false;  // what the user last asked
  bool prerolled_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool sounded_ = false;      // the position has moved while playing: the song began
  gint64 sounded_at_us_ = 0;  // when it did (monotonic)
  bool next_prepared_ = false;
  bool all_received_ = false;  // this song's bytes are all in: reported, and again on Adopt()

  // The pipeline is held (paused) while the gate is, and it says where the position stands.
  BufferGate gate_;
  bool room_reported_ = false;  // OnRoomForFollowing, for this song
  PreloadHold preload_hold_;
  SinkLabel sink_label_;  // the song's name for the sound server

  // A broken connection: since when (monotonic µs, 0 while whole), the next try, and where to
  // take the song up again.
  gint64 broken_since_ = 0;
  RetrySchedule reconnect_delays_;
  ContextTimer reconnect_{context_};

  // No sound output: the pipeline waits in NULL while `output_lost_`, and tries again when
  // `output_retry_` fires. `silent_sink_`: only GStreamer's fallback fake sink was found.
  bool silent_sink_ = false;
  bool output_lost_ = false;
  RetrySchedule output_delays_;
  ContextTimer output_retry_{context_};

  qint64 position_ms_ = -1;
  gint64 position_read_us_ = 0;           // when `position_ms_` was last read (monotonic)
  bool position_read_advancing_ = false;  // and found moving on while playing
  bool pace_reported_ = false;  // a position moving on was reported since the sound (re)started
  qint64 duration_ms_ = -1;
  std::optional<bool> seekable_;
  // Whether the host answers a Range request with the part asked for, as its answer's headers
  // say; unknown for a source without them. Without, a seek would only start the song again.
  std::optional<bool> host_takes_ranges_;
  std::optional<bool> following_takes_ranges_;  // the following address's host, once handed over
  bool range_refused_ = false;                  // it said it would, and then sent the whole file
  // What the address's format needs and this machine lacks, as the pipeline found out.
  std::vector<MissingPlugin> missing_plugins_;
  MediaFailure failure_;  // why the address failed, once it did

  // The song to go on to, and the one handed over to the pipeline for it, until it sounds.
  HandOver<Following> hand_over_;
  std::optional<Received> following_received_;  // came in whole before its switch
  bool slow_link_ = false;                      // the last song came in slower than it plays
  ContextTimer switch_{context_};
  std::atomic<bool> first_buffer_due_{false};       // the sink's streaming thread: a stream started
  GstState wanted_state_ = GST_STATE_VOID_PENDING;  // what SetState was last asked for
  bool state_deferred_ = false;                     // and still to be asked of the pipeline
  RunOutWatch run_out_;                             // of the song before a failed following address
};
