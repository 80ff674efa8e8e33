/*
 * Carries out requests on the window's widgets, whichever thread they come from. Writes go through
 * Tell and reads through Ask; off the UI thread both land in queue_, which Drain moves to taken_
 * and runs on the UI thread. drain_scheduled_, guarded with queue_ by queue_mutex_, keeps at most
 * one drain posted at a time, while taken_ and the message fields are touched on the UI thread
 * alone and need no lock. Menu, message box, clipboard and desktop opens bypass the queue, so
 * their caller must already be on the UI thread; HTTP fetches run on the calling thread.
 */
#include "host/qt_runtime_services.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <future>
#include <iterator>
#include <utility>

#include "app/start_worker.h"
#include "host/gbk.h"
#include "host/gbk_qt.h"
#include "host/http_client.h"
#include "host/song_list_model.h"
#include "host/url_encoding.h"

namespace {
// Long enough to move many rows per slice, short enough to keep the window at 60 frames a second.
constexpr qint64 kSliceMilliseconds = 6;

QUrl ToUrl(const Text& address) {
  // fromEncoded takes the bytes as already percent-encoded, so the escapes in them are not encoded
  // a second time.
  return QUrl::fromEncoded(QByteArray::fromStdString(EncodeAddress(address)), QUrl::TolerantMode);
}
}  // namespace

QtRuntimeServices::QtRuntimeServices(WindowParts parts, HttpFetch http_get)
    : parts_(std::move(parts)), http_get_(std::move(http_get)) {
  // The leading :: picks the free function; plain HttpGet would name the member here.
  if (!http_get_) http_get_ = [](const Text& address) { return ::HttpGet(address); };
}

bool QtRuntimeServices::OnUiThread() const {
  return QThread::currentThread() == parts_.window->thread();
}

// On the UI thread the call runs at once, ahead of anything still queued. Elsewhere it is queued,
// and the caller goes on without waiting.
void QtRuntimeServices::Tell(std::function<void()> write) {
  if (OnUiThread()) {
    write();
    return;
  }
  bool schedule = false;
  {
    const std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(write));
    // The exchange gives the old flag: of three calls queued in a row the first finds false and
    // posts a drain, the other two find true and only queue.
    schedule = !std::exchange(drain_scheduled_, true);
  }
  if (schedule) PostDrain();
}

template <typename Result>
Result QtRuntimeServices::Ask(const std::function<Result()>& read) {
  // Queuing and then waiting on the UI thread would block the very thread that has to answer.
  if (OnUiThread()) return read();
  std::promise<Result> answer;
  std::future<Result> answered = answer.get_future();
  // Capturing locals by reference works because get() below keeps this frame alive until the
  // answer is set. The read queues behind the worker's own earlier writes, so it sees their
  // effect.
  Tell([&answer, &read] { answer.set_value(read()); });
  return answered.get();
}

void QtRuntimeServices::PostDrain() {
  // Queued with the window as context, so Drain runs from the event loop of the window's thread,
  // and input and painting get their turn between slices.
  QMetaObject::invokeMethod(
      parts_.window, [this] { Drain(); }, Qt::QueuedConnection);
}

void QtRuntimeServices::Drain() {
  QElapsedTimer slice;
  slice.start();
  {
    // Everything queued so far, taken in one go: the UI thread then runs the calls without
    // meeting the worker at the lock. Calls left over from the last slice stay in front.
    const std::lock_guard lock(queue_mutex_);
    std::move(queue_.begin(), queue_.end(), std::back_inserter(taken_));
    queue_.clear();
  }
  draining_ = true;
  parts_.songs->BeginBatch();
  // The time is checked between calls, never inside one: a long call runs to its end, and the rest
  // stays in taken_ for the next slice.
  while (!taken_.empty() && slice.elapsed() < kSliceMilliseconds) {
    const std::function<void()> call = std::move(taken_.front());
    taken_.pop_front();
    call();
  }
  parts_.songs->EndBatch();
  draining_ = false;
  if (message_pending_) {
    message_pending_ = false;
    ShowMessageNow(pending_message_);
  }
  bool again = !taken_.empty();
  {
    // Calls queued during the slice found the flag still true and posted nothing. Testing queue_
    // and resetting the flag under one lock keeps such a call from being stranded with no drain to
    // come.
    const std::lock_guard lock(queue_mutex_);
    again = again || !queue_.empty();
    drain_scheduled_ = again;
  }
  if (again) PostDrain();  // what arrived meanwhile, or what the slice had no time for
}

int QtRuntimeServices::SelectedRow() {
  return Ask<int>([this] {
    const QModelIndexList rows = parts_.song_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
  });
}

Text QtRuntimeServices::ReadCell(int row, SongColumn column) {
  return Ask<Text>([this, row, column] { return parts_.songs->Cell(row, column); });
}

void QtRuntimeServices::SetCell(int row, SongColumn column, const Text& value) {
  // The value is copied into the closure, since the caller's reference may be gone by the time it
  // runs.
  Tell([this, row, column, value] { parts_.songs->SetCell(row, column, value); });
}

int QtRuntimeServices::AppendRow() {
  return Ask<int>([this] { return parts_.songs->AppendRow(); });
}

int QtRuntimeServices::RowCount() {
  return Ask<int>([this] { return parts_.songs->RowCount(); });
}

void QtRuntimeServices::RemoveAllRows() {
  Tell([this] { parts_.songs->RemoveAllRows(); });
}

// The whole step is one queued call, so no slice ends inside it. Its own calls on `ui` find
// themselves on the UI thread and run directly instead of queuing.
void QtRuntimeServices::RunAsOneStep(std::function<void(RuntimeServices& ui)> step) {
  Tell([this, step = std::move(step)] { step(*this); });
}

Text QtRuntimeServices::QqBoxText() {
  return Ask<Text>([this] { return GbkFromQString(parts_.qq_box->text()); });
}

void QtRuntimeServices::SetMessage(const Text& message) {
  Tell([this, message] {
    // This is tested when the call runs, not when it is made. Three messages in one slice thus
    // cost one setText, with the third.
    if (draining_) {
      pending_message_ = message;
      message_pending_ = true;
    } else {
      ShowMessageNow(message);
    }
  });
}

void QtRuntimeServices::ShowMessageNow(const Text& message) {
  parts_.message_pane->setText(QStringFromGbk(message));
}

void QtRuntimeServices::PopUpRowMenu() {
  // Over the pointer when it is in the list (a right-click), else over the selected row (the
  // keyboard's menu key).
  QWidget* viewport = parts_.song_view->viewport();
  // The pointer is in screen coordinates: it is mapped into the viewport for the test, and the
  // row's corner is mapped back out for the menu.
  QPoint where = QCursor::pos();
  if (!viewport->rect().contains(viewport->mapFromGlobal(where))) {
    const QModelIndex current = parts_.song_view->currentIndex();
    where = viewport->mapToGlobal(parts_.song_view->visualRect(current).bottomLeft());
  }
  parts_.row_menu->popup(where);
}

MessageBoxAnswer QtRuntimeServices::ShowMessageBox(const Text& message, MessageBoxButtons buttons,
                                                   const Text& title) {
  const bool yes_no = buttons == MessageBoxButtons::YesNo;
  QMessageBox box(yes_no ? QMessageBox::Question : QMessageBox::Information, QStringFromGbk(title),
                  QStringFromGbk(message),
                  yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parts_.window);
  if (yes_no) box.setDefaultButton(QMessageBox::Yes);
  // exec() runs its own event loop and returns only when the box is closed; the Ok button's result
  // falls to the default case.
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageBoxAnswer::Yes;
    case QMessageBox::No:
      return MessageBoxAnswer::No;
    default:
      return MessageBoxAnswer::Ok;
  }
}

void QtRuntimeServices::SetPlayerUrl(const Text& address) {
  Tell([this, address] {
    // An empty address becomes an empty QUrl without passing through the encoding. With no play
    // function set, the call does nothing.
    if (parts_.play) parts_.play(address.empty() ? QUrl() : ToUrl(address));
  });
}

bool QtRuntimeServices::PutOnClipboard(const Text& value) {
  // The desktop only tells whether it took the text by giving it back.
  const QString wanted = QStringFromGbk(value);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(wanted);
  return clipboard->text() == wanted;
}

void QtRuntimeServices::OpenWithDesktop(const Text& address) {
  QDesktopServices::openUrl(ToUrl(address));
}

void QtRuntimeServices::OpenInBrowser(const Text& address) {
  QDesktopServices::openUrl(ToUrl(address));
}

Text QtRuntimeServices::HttpGet(const Text& address) {
  return http_get_(address);
}

bool QtRuntimeServices::StartWorker(std::function<void()> routine) {
  // Without the :: this would call itself without end.
  return ::StartWorker(std::move(routine));
}
