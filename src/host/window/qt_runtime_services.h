#pragma once

#include <QIcon>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "host/runtime_services.h"

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QMenu;
class QObject;
class QThread;
class QWidget;
class SongListModel;
class SongListProxy;

// The widgets the host works on; all owned by the window.
struct WindowParts {
  QWidget* window = nullptr;
  SongListModel* songs = nullptr;
  SongListProxy* shown = nullptr;  // between `songs` and the view: the rows as the user sees them
  QAbstractItemView* 歌曲列表框 = nullptr;
  QLineEdit* QQ号码编辑框 = nullptr;
  QLabel* MessagePane = nullptr;
  QMenu* 菜单 = nullptr;
  // Hands 播放器1 an address, with the title and singer of the row it comes from; an empty one
  // stops it.
  std::function<void(const QUrl& address, const QString& title, const QString& singer)>
      play_address;
  // The address 播放器1 plays on to, with no gap, when its song ends; an empty one: none.
  std::function<void(const QUrl& address, const QString& title, const QString& singer)>
      prepare_address;
  std::function<PlayMode()> play_mode;  // as the player's bar shows it
  std::function<PlaybackState()> player_state;
  std::function<void(bool previous, bool next)> enable_neighbours;  // the player's buttons
  // The list's mark beside the title of the row playing, and of the row paused.
  QIcon playing_mark;
  QIcon paused_mark;
};

// Fetches `address`; `abandoned`, when given, is asked now and then and true gives the fetch up.
using HttpFetch = std::function<Text(const Text& address, const std::function<bool()>& abandoned)>;
// Runs a routine on a new detached thread; false when none could be made.
using WorkerLauncher = std::function<bool(std::function<void()> routine)>;

struct HostOptions {
  // Both required; the app hands in the libcurl fetch and detached threads.
  HttpFetch http_get{};
  WorkerLauncher start_worker{};
};

// The runtime services over the real window. Calls from workers are queued to the UI thread in
// the order they were made and carried out there together at the next turn of the event loop;
// the rows of a long list come in a few batches, so no turn holds the window for long.
//
// The newest extraction owns the list (runtime_services.h): a worker's list and MessagePane
// writes are dropped when their turn comes if the list was cleared after the worker started, and
// its fetch for the list is given up.
//
// Workers keep the services alive; when the window goes (Detach) their later calls find nothing
// to write into and their reads get empty answers.
class QtRuntimeServices final : public RuntimeServices,
                                public std::enable_shared_from_this<QtRuntimeServices> {
 public:
  QtRuntimeServices(WindowParts parts, HostOptions options);

  // The widgets are about to go: drop what is queued and answer later worker calls with nothing.
  // UI thread only.
  void Detach();

  int SelectedRow() override;
  void SelectRow(int row) override;
  Text ReadCell(int row, SongColumn column) override;
  void SetCell(int row, SongColumn column, Text value) override;
  void AppendRows(std::vector<SongRow> rows) override;
  int RowCount() override;
  int ShownNeighbour(int row, int step) override;
  std::vector<int> ShownRows() override;
  bool RowShown(int row) override;
  void RemoveAllRows() override;
  void RunAsOneStep(std::function<void(RuntimeServices& ui)> step) override;

  Text QqBoxText() override;
  void SetMessage(const Text& message) override;
  void PopUpRowMenu() override;
  MessageBoxAnswer ShowMessageBox(const Text& message, MessageBoxButtons buttons,
                                  const Text& title) override;

  void PlayRow(int row, const Text& address) override;
  int PlayerRow() override;
  PlayMode ChosenPlayMode() override;
  PlayOrder& Order() override;
  void MarkQueuedRows(const std::vector<int>& rows) override;
  PlaybackState PlayerState() override;
  void PrepareRow(int row, const Text& address) override;
  void TakePreparedRow() override;
  void MarkPlayingRow(int row, PlaybackState state) override;
  void EnableNeighbourButtons(bool previous, bool next) override;

  bool PutOnClipboard(const Text& value) override;
  void OpenPageOnDesktop(const Text& address) override;
  void OpenSongOnDesktop(const Text& address) override;
  SaveResult SaveToChosenFile(const std::string& contents, const Text& suggested_name) override;

  Text HttpGet(const Text& address) override;
  Text HttpGetForList(const Text& address) override;
  bool StartWorker(std::function<void()> routine) override;

 private:
  bool OnUiThread() const;
  // Carries out `write` on the UI thread, after every call queued before it. False when the
  // window has gone and nothing will run.
  bool Tell(std::function<void()> write);
  // Like Tell, for a write to the list or MessagePane: dropped when the calling worker's
  // generation is no longer the list's.
  void TellOwner(std::function<void()> write);
  // Like Tell, and waits for the answer; `fallback` once the window has gone.
  template <typename Result>
  Result Ask(std::function<Result()> read, Result fallback);
  // The list generation the calling thread writes for; the current one on threads we did not
  // start.
  std::uint64_t CallerGeneration() const;

  void PostDrain();  // with queue_mutex_ held
  void Drain();

  WindowParts parts_;
  HostOptions options_;
  const QThread* ui_thread_;
  QObject* drain_target_;  // a child of the window, on the UI thread

  // Advanced by each clearing of the list, on the UI thread; read by workers to know whether
  // their fetch is still wanted.
  std::atomic<std::uint64_t> list_generation_ = 0;
  int player_row_ = -1;    // UI thread only
  int prepared_row_ = -1;  // UI thread only
  PlayOrder order_;        // UI thread only

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
  bool detached_ = false;  // written on the UI thread under queue_mutex_
};
