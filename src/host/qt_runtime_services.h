#pragma once

#include <QUrl>
#include <deque>
#include <functional>
#include <mutex>

#include "host/runtime_services.h"

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;
class SongListModel;

// The widgets the host works on; all owned by the window.
struct WindowParts {
  QWidget* window = nullptr;
  SongListModel* songs = nullptr;
  QAbstractItemView* song_view = nullptr;
  QLineEdit* qq_box = nullptr;
  QLabel* message_pane = nullptr;
  QMenu* row_menu = nullptr;
  std::function<void(const QUrl&)> play;  // 播放器1's address
};

using HttpFetch = std::function<Text(const Text& address)>;

// The runtime services over the real window. Calls from workers are queued to the UI thread in
// the order they were made and carried out there in time slices, so that a worker delivering
// thousands of rows never holds the window for long.
class QtRuntimeServices final : public RuntimeServices {
 public:
  explicit QtRuntimeServices(WindowParts parts, HttpFetch http_get = {});

  int SelectedRow() override;
  Text ReadCell(int row, SongColumn column) override;
  void SetCell(int row, SongColumn column, const Text& value) override;
  int AppendRow() override;
  int RowCount() override;
  void RemoveAllRows() override;
  void RunAsOneStep(std::function<void(RuntimeServices& ui)> step) override;

  Text QqBoxText() override;
  void SetMessage(const Text& message) override;
  void PopUpRowMenu() override;
  MessageBoxAnswer ShowMessageBox(const Text& message, MessageBoxButtons buttons,
                                  const Text& title) override;

  void SetPlayerUrl(const Text& address) override;

  bool PutOnClipboard(const Text& value) override;
  void OpenWithDesktop(const Text& address) override;
  void OpenInBrowser(const Text& address) override;

  Text HttpGet(const Text& address) override;
  bool StartWorker(std::function<void()> routine) override;

 private:
  bool OnUiThread() const;
  // Carries out `write` on the UI thread, after every call queued before it.
  void Tell(std::function<void()> write);
  // Like Tell, and waits for the answer.
  template <typename Result>
  Result Ask(const std::function<Result()>& read);

  void PostDrain();
  void Drain();
  void ShowMessageNow(const Text& message);

  WindowParts parts_;
  HttpFetch http_get_;

  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;
  bool drain_scheduled_ = false;
  std::deque<std::function<void()>> taken_;  // UI thread only: taken from queue_, not yet run

  // Inside a slice only the last message of the slice can ever be seen, so it is shown once.
  bool draining_ = false;
  bool message_pending_ = false;
  Text pending_message_;
};
