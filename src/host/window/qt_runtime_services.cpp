#include "host/window/qt_runtime_services.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <future>
#include <random>
#include <utility>

#include "host/text/gbk.h"
#include "host/text/gbk_qt.h"
#include "host/text/song_address_uri.h"
#include "host/text/url_encoding.h"
#include "host/window/save_whole.h"
#include "host/window/song_list_model.h"
#include "host/window/song_list_proxy.h"

namespace {

QUrl ToUrl(const std::string& uri) {
  return QUrl::fromEncoded(QByteArray::fromStdString(uri), QUrl::TolerantMode);
}

QUrl SongUrl(const Text& address) {
  return ToUrl(SongAddressUri(address));
}

// Which services started the calling thread, and for which list generation.
struct WorkerTag {
  const QtRuntimeServices* host = nullptr;
  std::uint64_t generation = 0;
};
thread_local WorkerTag current_worker;

// Drains the queue on the window's thread when a worker's event reaches it; goes with the window.
class DrainTarget final : public QObject {
 public:
  DrainTarget(QObject* window, std::function<void()> drain)
      : QObject(window), drain_(std::move(drain)) {}

 protected:
  void customEvent(QEvent* /*event*/) override { drain_(); }

 private:
  std::function<void()> drain_;
};

}  // namespace

QtRuntimeServices::QtRuntimeServices(WindowParts parts, HostOptions options)
    : parts_(std::move(parts)),
      options_(std::move(options)),
      ui_thread_(parts_.window->thread()),
      drain_target_(new DrainTarget(parts_.window, [this] { Drain(); })) {
  order_.random.seed(std::random_device()());  // a shuffle of its own each time
}

void QtRuntimeServices::Detach() {
  const std::lock_guard lock(queue_mutex_);
  detached_ = true;
  // Destroying a queued read breaks its promise, which releases the worker waiting for it.
  queue_.clear();
}

bool QtRuntimeServices::OnUiThread() const {
  return QThread::currentThread() == ui_thread_;
}

std::uint64_t QtRuntimeServices::CallerGeneration() const {
  return current_worker.host == this ? current_worker.generation : list_generation_.load();
}

bool QtRuntimeServices::Tell(std::function<void()> write) {
  if (OnUiThread()) {
    if (detached_) return false;
    write();
    return true;
  }
  const std::lock_guard lock(queue_mutex_);
  if (detached_) return false;
  queue_.push_back(std::move(write));
  if (!std::exchange(drain_scheduled_, true)) PostDrain();
  return true;
}

void QtRuntimeServices::TellOwner(std::function<void()> write) {
  if (OnUiThread()) {
    Tell(std::move(write));
    return;
  }
  Tell([this, generation = CallerGeneration(), write = std::move(write)] {
    if (generation == list_generation_) write();
  });
}

template <typename Result>
Result QtRuntimeServices::Ask(std::function<Result()> read, Result fallback) {
  if (OnUiThread()) return detached_ ? fallback : read();
  auto answer = std::make_shared<std::promise<Result>>();
  std::future<Result> answered = answer->get_future();
  if (!Tell([answer, read = std::move(read)] { answer->set_value(read()); })) return fallback;
  try {
    return answered.get();
  } catch (const std::future_error&) {  // the window went before the read's turn came
    return fallback;
  }
}

void QtRuntimeServices::PostDrain() {
  // Posted under queue_mutex_, so the window cannot go between the test of detached_ and this.
  // A bare event, read and deleted only inside Qt, rather than a functor: the UI thread would
  // read a functor made here before taking queue_mutex_, ordered only by the lock of Qt's event
  // queue, which ThreadSanitizer cannot see, so every hand-over would look like a race.
  QCoreApplication::postEvent(drain_target_, new QEvent(QEvent::User));
}

void QtRuntimeServices::Drain() {
  std::deque<std::function<void()>> calls;
  {
    // Everything queued so far, taken in one go: the UI thread then runs the calls without
    // meeting the workers at the lock.
    const std::lock_guard lock(queue_mutex_);
    if (detached_) return;
    calls.swap(queue_);
    drain_scheduled_ = false;
  }
  for (const std::function<void()>& call : calls) call();
}

int QtRuntimeServices::SelectedRow() {
  return Ask<int>(
      [this] {
        const QModelIndexList rows = parts_.歌曲列表框->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : parts_.shown->SongOf(rows.first());
      },
      -1);
}

void QtRuntimeServices::SelectRow(int row) {
  TellOwner([this, row] {
    // A row the filter hides cannot be selected; the handlers choose among the shown ones.
    const QModelIndex index = parts_.shown->ShownIndexOf(row);
    if (!index.isValid()) return;
    parts_.歌曲列表框->setCurrentIndex(index);
    parts_.歌曲列表框->scrollTo(index);
  });
}

Text QtRuntimeServices::ReadCell(int row, SongColumn column) {
  return Ask<Text>([this, row, column] { return parts_.songs->Cell(row, column); }, {});
}

void QtRuntimeServices::SetCell(int row, SongColumn column, Text value) {
  // Moved all the way into the model: copying a 30 MB cell on the UI thread takes a tenth of a
  // second on its own.
  if (OnUiThread()) {
    if (!detached_) parts_.songs->SetCell(row, column, std::move(value));
    return;
  }
  TellOwner([this, row, column, value = std::move(value)]() mutable {
    parts_.songs->SetCell(row, column, std::move(value));
  });
}

void QtRuntimeServices::AppendRows(std::vector<SongRow> rows) {
  // Moved into the call and on into the model, on either thread.
  TellOwner(
      [this, rows = std::move(rows)]() mutable { parts_.songs->AppendRows(std::move(rows)); });
}

int QtRuntimeServices::RowCount() {
  return Ask<int>([this] { return parts_.songs->rowCount(); }, 0);
}

int QtRuntimeServices::ShownNeighbour(int row, int step) {
  return Ask<int>([this, row, step] { return parts_.shown->ShownNeighbour(row, step); }, -1);
}

std::vector<int> QtRuntimeServices::ShownRows() {
  return Ask<std::vector<int>>([this] { return parts_.shown->ShownRows(); }, {});
}

bool QtRuntimeServices::RowShown(int row) {
  return Ask<bool>([this, row] { return parts_.shown->ShownIndexOf(row).isValid(); }, false);
}

void QtRuntimeServices::RemoveAllRows() {
  Tell([this] {
    ++list_generation_;
    player_row_ = -1;
    prepared_row_ = -1;
    order_.ForgetRows();
    parts_.songs->RemoveAllRows();
  });
}

void QtRuntimeServices::RunAsOneStep(std::function<void(RuntimeServices& ui)> step) {
  TellOwner([this, step = std::move(step)] { step(*this); });
}

Text QtRuntimeServices::QqBoxText() {
  return Ask<Text>([this] { return GbkFromQString(parts_.QQ号码编辑框->text()); }, {});
}

void QtRuntimeServices::SetMessage(const Text& message) {
  TellOwner([this, message] { parts_.MessagePane->setText(QStringFromGbk(message)); });
}

void QtRuntimeServices::PopUpRowMenu() {
  // Over the pointer when it is in the list (a right-click), else over the selected row (the
  // keyboard's menu key).
  QWidget* viewport = parts_.歌曲列表框->viewport();
  QPoint where = QCursor::pos();
  if (!viewport->rect().contains(viewport->mapFromGlobal(where))) {
    const QModelIndex current = parts_.歌曲列表框->currentIndex();
    where = viewport->mapToGlobal(parts_.歌曲列表框->visualRect(current).bottomLeft());
  }
  parts_.菜单->popup(where);
}

MessageBoxAnswer QtRuntimeServices::ShowMessageBox(const Text& message, MessageBoxButtons buttons,
                                                   const Text& title) {
  const bool yes_no = buttons == MessageBoxButtons::YesNo;
  QMessageBox box(yes_no ? QMessageBox::Question : QMessageBox::Information, QStringFromGbk(title),
                  QStringFromGbk(message),
                  yes_no ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parts_.window);
  if (yes_no) box.setDefaultButton(QMessageBox::Yes);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MessageBoxAnswer::Yes;
    case QMessageBox::No:
      return MessageBoxAnswer::No;
    default:
      return MessageBoxAnswer::Ok;
  }
}

void QtRuntimeServices::PlayRow(int row, const Text& address) {
  Tell([this, row, address, generation = CallerGeneration()] {
    // A row a worker chose in a list cleared since is no row of this one: a correction of it
    // must not mend whatever row stands there now.
    const bool ours = generation == list_generation_ && row >= 0 && row < parts_.songs->rowCount();
    player_row_ = address.empty() || !ours ? -1 : row;
    if (!parts_.play_address) return;
    if (address.empty()) {
      parts_.play_address(QUrl(), {}, {});
      return;
    }
    parts_.play_address(SongUrl(address),
                        QStringFromGbk(parts_.songs->Cell(player_row_, SongColumn::SongName)),
                        QStringFromGbk(parts_.songs->Cell(player_row_, SongColumn::Singer)));
  });
}

void QtRuntimeServices::PrepareRow(int row, const Text& address) {
  Tell([this, row, address, generation = CallerGeneration()] {
    const bool ours = generation == list_generation_ && row >= 0 && row < parts_.songs->rowCount();
    prepared_row_ = address.empty() || !ours ? -1 : row;
    if (!parts_.prepare_address) return;
    if (prepared_row_ < 0) {
      parts_.prepare_address(QUrl(), {}, {});
      return;
    }
    parts_.prepare_address(SongUrl(address),
                           QStringFromGbk(parts_.songs->Cell(row, SongColumn::SongName)),
                           QStringFromGbk(parts_.songs->Cell(row, SongColumn::Singer)));
  });
}

void QtRuntimeServices::TakePreparedRow() {
  Tell([this] { player_row_ = std::exchange(prepared_row_, -1); });
}

PlayMode QtRuntimeServices::ChosenPlayMode() {
  return Ask<PlayMode>([this] { return parts_.play_mode ? parts_.play_mode() : PlayMode::Single; },
                       PlayMode::Single);
}

PlayOrder& QtRuntimeServices::Order() {
  Q_ASSERT(OnUiThread());
  return order_;
}

void QtRuntimeServices::MarkQueuedRows(const std::vector<int>& rows) {
  TellOwner([this, rows] { parts_.songs->SetQueuedRows(rows); });
}

PlaybackState QtRuntimeServices::PlayerState() {
  return Ask<PlaybackState>(
      [this] { return parts_.player_state ? parts_.player_state() : PlaybackState::Stopped; },
      PlaybackState::Stopped);
}

void QtRuntimeServices::MarkPlayingRow(int row, PlaybackState state) {
  Tell([this, row, state] {
    if (state == PlaybackState::Stopped) {
      parts_.songs->SetPlayingMark(-1, {});
      return;
    }
    parts_.songs->SetPlayingMark(
        row, state == PlaybackState::Playing ? parts_.playing_mark : parts_.paused_mark);
  });
}

void QtRuntimeServices::EnableNeighbourButtons(bool previous, bool next) {
  Tell([this, previous, next] {
    if (parts_.enable_neighbours) parts_.enable_neighbours(previous, next);
  });
}

int QtRuntimeServices::PlayerRow() {
  return Ask<int>([this] { return player_row_; }, -1);
}

bool QtRuntimeServices::PutOnClipboard(const Text& value) {
  // The desktop only tells whether it took the text by giving it back.
  const QString wanted = QStringFromGbk(value);
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(wanted);
  return clipboard->text() == wanted;
}

void QtRuntimeServices::OpenPageOnDesktop(const Text& address) {
  QDesktopServices::openUrl(ToUrl(EncodeAddress(address)));
}

void QtRuntimeServices::OpenSongOnDesktop(const Text& address) {
  QDesktopServices::openUrl(SongUrl(address));
}

SaveResult QtRuntimeServices::SaveToChosenFile(const std::string& contents,
                                               const Text& suggested_name) {
  const QString path = QFileDialog::getSaveFileName(
      parts_.window, QString::fromUtf8("导出播放列表"), QStringFromGbk(suggested_name),
      QString::fromUtf8("M3U8 播放列表 (*.m3u8)"));
  if (path.isEmpty()) return SaveResult::Cancelled;
  return SaveWhole(path, contents) ? SaveResult::Saved : SaveResult::Failed;
}

Text QtRuntimeServices::HttpGet(const Text& address) {
  return options_.http_get(address, {});
}

Text QtRuntimeServices::HttpGetForList(const Text& address) {
  // Its rows would be dropped anyway; held open, a fetch from a server that never answers keeps
  // a thread and its descriptors for minutes, and a held Enter key starts hundreds.
  return options_.http_get(address, [this, generation = CallerGeneration()] {
    return generation != list_generation_.load();
  });
}

bool QtRuntimeServices::StartWorker(std::function<void()> routine) {
  // The worker keeps the services alive and writes for the list as it is now.
  return options_.start_worker([self = shared_from_this(), generation = list_generation_.load(),
                                routine = std::move(routine)] {
    current_worker = {self.get(), generation};
    routine();
  });
}
