#pragma once
// Everything the handlers ask of the desktop, the network and the threads. Handlers see only
// this interface; QtRuntimeServices provides it for the real window, FakeRuntimeServices in tests.
//
// Threads: the list, edit-box, message-pane, HTTP and player operations may be called from any
// thread. Calls from one worker take effect on the UI thread in the order the worker makes them;
// reads wait for their answer. Message boxes, clipboard, menu, desktop and browser opens belong
// to the UI thread.
//
// The newest extraction owns the list: each clearing of the list starts a new generation, and a
// worker writes for the generation it was started in. Once the list has been cleared after a
// worker started, that worker's list and MessagePane writes are dropped (its reads are still
// answered, and it may still play), and its fetches for the list are abandoned.

#include <functional>
#include <string>
#include <vector>

#include "host/play_mode.h"
#include "host/play_order.h"
#include "host/playback_state.h"
#include "host/song_row.h"
#include "host/text/text.h"

// Keys as the handlers know them, whatever the desktop: the codes of Windows' virtual keys. The
// host hands 0 for a key no handler knows.
inline constexpr int kEnterKeyCode = 13;
inline constexpr int kMenuKeyCode = 93;
inline constexpr int kF10KeyCode = 121;

enum class MessageBoxButtons { Ok = 0, YesNo = 4 };
enum class MessageBoxAnswer { Ok = 1, Yes = 5, No = 7 };
enum class SaveResult { Saved, Cancelled, Failed };

class RuntimeServices {
 public:
  virtual ~RuntimeServices() = default;

  // 歌曲列表框
  virtual int SelectedRow() = 0;        // -1 when none
  virtual void SelectRow(int row) = 0;  // and shows it; ignored for a row that does not exist
  virtual Text ReadCell(int row, SongColumn column) = 0;  // empty for a row that does not exist
  // Ignored likewise. By value: a cell can be megabytes, and callers hand theirs over.
  virtual void SetCell(int row, SongColumn column, Text value) = 0;
  // Appends whole rows at the end, in order: one hand-over for many rows.
  virtual void AppendRows(std::vector<SongRow> rows) = 0;
  virtual int RowCount() = 0;
  // The row shown `step` places (-1 or +1) from `row`, as the user has sorted and filtered the
  // list: a hidden row's neighbours are the shown rows around where it would stand; from no row
  // the first shown row is next and nothing is before it. -1 when there is none.
  virtual int ShownNeighbour(int row, int step) = 0;
  // Every shown row, in the order shown.
  virtual std::vector<int> ShownRows() = 0;
  // Whether the find bar's filter shows `row`; false for a row that does not exist.
  virtual bool RowShown(int row) = 0;
  virtual void RemoveAllRows() = 0;

  // Runs `step` on the UI thread as one unit: no other call, from any thread, lands inside it.
  // From a worker it is queued behind that worker's earlier calls and not waited for.
  virtual void RunAsOneStep(std::function<void(RuntimeServices& ui)> step) = 0;

  // The window
  virtual Text QqBoxText() = 0;
  virtual void SetMessage(const Text& message) = 0;  // MessagePane
  virtual void PopUpRowMenu() = 0;
  virtual MessageBoxAnswer ShowMessageBox(const Text& message, MessageBoxButtons buttons,
                                          const Text& title) = 0;

  // 播放器1: plays `address` as the song of `row` (-1: of no row), the empty address stops it.
  virtual void PlayRow(int row, const Text& address) = 0;
  // The row last played: -1 when there is none, after the empty address, and once the list has
  // been cleared since.
  virtual int PlayerRow() = 0;
  // 播放器1 plays `address`, as the song of `row`, right after the song playing, with no gap
  // between them; -1 or the empty address: none. Repeating the last call changes nothing.
  virtual void PrepareRow(int row, const Text& address) = 0;
  // The prepared row's sound began: it is PlayerRow() from now on.
  virtual void TakePreparedRow() = 0;
  // How the user wants the list played on once a song ends, as the player's bar shows it.
  virtual PlayMode ChosenPlayMode() = 0;
  // What playing through the list remembers between songs; emptied with the list. UI thread
  // only (from a worker, inside RunAsOneStep).
  virtual PlayOrder& Order() = 0;
  // Shows in the list each row's place among those queued to play next: `rows` in the order
  // queued; none shows a place once it is left out. Cleared with the list.
  virtual void MarkQueuedRows(const std::vector<int>& rows) = 0;
  // What 播放器1 is doing, as its controls show it.
  virtual PlaybackState PlayerState() = 0;
  // Marks `row` in the list as playing or paused; -1 or Stopped marks no row.
  virtual void MarkPlayingRow(int row, PlaybackState state) = 0;
  // Whether 播放器1's previous and next buttons can be pressed.
  virtual void EnableNeighbourButtons(bool previous, bool next) = 0;

  // The desktop (UI thread only)
  virtual bool PutOnClipboard(const Text& value) = 0;
  // Hands a web page of a service to the desktop's browser, its bytes beyond ASCII escaped as
  // they are: the services read GBK. Fire and forget.
  virtual void OpenPageOnDesktop(const Text& address) = 0;
  // Hands a song's address to what the desktop associates with it, the browser's download, in the
  // form a browser asks for it (SongAddressUri). Fire and forget.
  virtual void OpenSongOnDesktop(const Text& address) = 0;

  // Asks the user through the desktop's save dialog for a file, offering `suggested_name`, and
  // writes `contents` (raw bytes) there whole or not at all: after a failure a file that was
  // there is as it was.
  virtual SaveResult SaveToChosenFile(const std::string& contents, const Text& suggested_name) = 0;

  // The body's bytes; empty on any failure.
  virtual Text HttpGet(const Text& address) = 0;
  // The same, for a fetch whose answer only fills the list: empty, and given up early, once the
  // calling worker's list has been cleared.
  virtual Text HttpGetForList(const Text& address) = 0;

  // Runs `routine` on a new detached thread; false when no thread could be made.
  virtual bool StartWorker(std::function<void()> routine) = 0;
};

// The cell of the selected row, reading the selection afresh and without testing it.
inline Text ReadSelectedCell(RuntimeServices& host, SongColumn column) {
  return host.ReadCell(host.SelectedRow(), column);
}
