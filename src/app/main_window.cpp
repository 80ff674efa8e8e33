#include "app/main_window.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTreeView>
#include <array>
#include <utility>

#include "actions/export_list.h"
#include "actions/row_actions.h"
#include "app/start_worker.h"
#include "extraction/extraction.h"
#include "host/desktop/readable_colour.h"
#include "host/net/http_client.h"
#include "host/player/media_glyphs.h"
#include "host/player/player_widget.h"
#include "host/window/application_icon.h"
#include "host/window/find_bar.h"
#include "host/window/key_codes.h"
#include "host/window/song_list_header.h"
#include "host/window/song_list_model.h"
#include "host/window/song_list_proxy.h"
#include "playback/play_queue.h"
#include "playback/play_through.h"
#include "playback/playback.h"
#include "playback/where_playing.h"
#include "shell/shell_handlers.h"

namespace {

constexpr QSize kClientSize{821, 408};
constexpr QPoint kWindowPosition{50, 50};

constexpr auto kDescription =
    "说明:在QQ号码框中填写需要查看的QQ号码.点击[获取QQ空间音乐]按钮即可开始提取\r\n"
    "当前版本支持在线点播,下载,智能纠错.欢迎提出宝贵意见: 请到项目主页提交问题";

// Indexed by column number, in pixels. The widths add up to 760, which leaves 40 of the list's 800
// for its frame and scroll bar.
constexpr std::array<int, kSongColumnCount> kColumnWidths{30, 150, 80, 350, 150};

struct Pane {
  const char* name;
  int width;
  const char* text;
};
// The widths add up to 820, within the status bar's 821. MessagePane is looked up by its name in
// BuildControls, so a change of that name must be made in both places.
constexpr std::array<Pane, 3> kPanes{{
    {"MessagePane", 260, ""},
    {"HintPane", 410, "右键点击歌曲列表框,可以选择在线试听,复制名称,下载歌曲等功能."},
    {"GreetingPane", 150, "  绿色软件  欢迎使用"},
}};

struct MenuEntry {
  const char* caption;  // empty for the separator
  void (*handler)(RuntimeServices&);
};
constexpr std::array<MenuEntry, 13> kRowMenu{{
    {"在线试听", PlaySelected},
    {"下载歌曲", DownloadSelected},
    {"在线搜歌", SearchSelectedOnline},
    {"", nullptr},
    {"复制歌名", [](RuntimeServices& host) { CopySelectedCell(host, SongColumn::SongName); }},
    {"复制歌手", [](RuntimeServices& host) { CopySelectedCell(host, SongColumn::Singer); }},
    {"复制地址", [](RuntimeServices& host) { CopySelectedCell(host, SongColumn::Address); }},
    {"复制备注", [](RuntimeServices& host) { CopySelectedCell(host, SongColumn::Note); }},
    {"复制全部信息", CopyAllInfo},
    {"", nullptr},
    {"下一首播放", QueueSelectedNext},
    {"", nullptr},
    {"导出播放列表", ExportShownList},
}};

// Returns the widget with its own type, so that one expression can create, name, place and store
// it. The rectangle is x, y, width and height within the parent.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, QRect rectangle) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(rectangle);
  return widget;
}

}  // namespace

MainWindow::MainWindow(HostOptions options, QWidget* parent) : QWidget(parent) {
  Q_INIT_RESOURCE(icons);  // the icons live in a static library
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QString::fromUtf8("QQ空间音乐"));
  setWindowIcon(ApplicationIcon());
  // The controls have fixed rectangles, so the client area has a fixed size too.
  setFixedSize(kClientSize);
  move(kWindowPosition);
  QFont small_font = font();
  small_font.setPixelSize(12);
  setFont(small_font);

  BuildControls();
  BuildRowMenu();
  if (!options.http_get) {
    options.http_get = [](const Text& address, const std::function<bool()>& abandoned) {
      return HttpGet(address, abandoned);
    };
  }
  if (!options.start_worker) options.start_worker = StartWorker;
  host_ = std::make_shared<QtRuntimeServices>(
      WindowParts{
          .window = this,
          .songs = songs_,
          .shown = shown_,
          .歌曲列表框 = 歌曲列表框,
          .QQ号码编辑框 = QQ号码编辑框,
          .MessagePane = MessagePane,
          .菜单 = 菜单,
          .play_address = [player = 播放器1](
                              const QUrl& address, const QString& title,
                              const QString& singer) { player->SetUrl(address, title, singer); },
          .prepare_address =
              [player = 播放器1](const QUrl& address, const QString& title, const QString& singer) {
                player->SetFollowing(address, title, singer);
              },
          .play_mode = [player = 播放器1] { return player->Mode(); },
          .player_state = [player = 播放器1] { return player->State(); },
          .enable_neighbours = [player = 播放器1](
                                   bool previous,
                                   bool next) { player->SetNeighbours(previous, next); },
          .playing_mark = MediaGlyphIcon(MediaGlyph::Play),
          .paused_mark = MediaGlyphIcon(MediaGlyph::Pause)},
      std::move(options));
  WireEvents();
  OnWindowCreated(*host_);
}

// The base class deletes the child controls after this body has run, so host_ is detached while
// they still exist.
MainWindow::~MainWindow() {
  // Workers still fetching outlive the window; they must find nothing to write into.
  host_->Detach();
}

void MainWindow::BuildControls() {
  标签2 = Place(new QLabel(QString::fromUtf8(kDescription), this), "标签2", {338, 7, 472, 32});
  // A palette rather than a style sheet, which would put a style sheet style in front of it; the
  // blue is lightened on a dark scheme, where it would hardly read.
  KeepReadable(标签2, QPalette::WindowText, QColor(0, 0, 255));

  歌曲列表框 = Place(new QTreeView(this), "歌曲列表框", {8, 39, 800, 280});
  歌曲列表框->setHeader(new SongListHeader(歌曲列表框));
  songs_ = new SongListModel(this);
  shown_ = new SongListProxy(this);
  shown_->setSourceModel(songs_);
  歌曲列表框->setModel(shown_);
  // The header's clicks sort; the list opens in the service's order.
  歌曲列表框->setSortingEnabled(true);
  // Rows dragged out carry what 复制全部信息 copies, and the addresses 下载歌曲 would open.
  songs_->SetDragFormats({.record =
                              [](const SongRow& row) {
                                return CopyAllRecord(
                                    row[SongColumn::Singer], row[SongColumn::SongName],
                                    row[SongColumn::Address], row[SongColumn::Note]);
                              },
                          .handed_out = IsDownloadableAddress});
  歌曲列表框->setDragEnabled(true);
  歌曲列表框->setDragDropMode(QAbstractItemView::DragOnly);
  歌曲列表框->setRootIsDecorated(false);
  歌曲列表框->setItemsExpandable(false);
  歌曲列表框->setUniformRowHeights(true);
  歌曲列表框->setAllColumnsShowFocus(true);
  歌曲列表框->setSelectionMode(QAbstractItemView::SingleSelection);
  歌曲列表框->setSelectionBehavior(QAbstractItemView::SelectRows);
  歌曲列表框->setEditTriggers(QAbstractItemView::NoEditTriggers);
  歌曲列表框->header()->setStretchLastSection(false);
  for (int column = 0; column < kSongColumnCount; ++column) {
    歌曲列表框->setColumnWidth(column, kColumnWidths[static_cast<size_t>(column)]);
  }

  按钮1 =
      Place(new QPushButton(QString::fromUtf8("获取QQ空间音乐"), this), "按钮1", {206, 4, 124, 30});
  标签1 = Place(new QLabel(QString::fromUtf8("QQ号码:"), this), "标签1", {9, 0, 56, 40});
  标签1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The edit box overlaps the label's rectangle; it is drawn on top so that it stays usable.
  QQ号码编辑框 = Place(new QLineEdit(this), "QQ号码编辑框", {54, 8, 136, 24});

  状态条1 = Place(new QStatusBar(this), "状态条1", {0, 388, 821, 20});
  状态条1->setSizeGripEnabled(false);
  for (const Pane& pane : kPanes) {
    auto* label = new QLabel(QString::fromUtf8(pane.text), 状态条1);
    label->setObjectName(QString::fromUtf8(pane.name));
    label->setFixedWidth(pane.width);
    状态条1->addWidget(label);
  }
  MessagePane = 状态条1->findChild<QLabel*>(QStringLiteral("MessagePane"));

  播放器1 = Place(new PlayerWidget(this), "播放器1", {8, 323, 799, 62});
  find_bar_ = new FindBar(歌曲列表框, shown_, this);
  MakeKeyboardFriendly();
}

void MainWindow::MakeKeyboardFriendly() {
  // Screen readers announce a control by its name; the box is named by its label.
  标签1->setBuddy(QQ号码编辑框);
  QQ号码编辑框->setAccessibleName(QString::fromUtf8("QQ号码"));
  按钮1->setAccessibleName(按钮1->text());
  歌曲列表框->setAccessibleName(QString::fromUtf8("歌曲列表"));
  标签2->setAccessibleName(QString::fromUtf8("说明"));
  状态条1->setAccessibleName(QString::fromUtf8("状态栏"));

  // The window asks for a number first, so typing goes there; Tab then walks the window in the
  // order it is read: box, button, list, the player's controls.
  QQ号码编辑框->setFocus(Qt::OtherFocusReason);
  // Each call puts its second widget directly after its first, so the chain has to be built from
  // the front.
  QWidget::setTabOrder(QQ号码编辑框, 按钮1);
  QWidget::setTabOrder(按钮1, 歌曲列表框);
  QWidget* previous = 歌曲列表框;
  for (QWidget* control : 播放器1->findChildren<QWidget*>()) {
    // Controls that Tab does not stop at are left out, and previous stays on the last one that was
    // linked.
    if ((control->focusPolicy() & Qt::TabFocus) == 0) continue;
    QWidget::setTabOrder(previous, control);
    previous = control;
  }
}

void MainWindow::BuildRowMenu() {
  菜单 = new QMenu(QString::fromUtf8("菜单"), this);
  菜单->setObjectName(QString::fromUtf8("菜单"));
  for (const MenuEntry& entry : kRowMenu) {
    if (entry.handler == nullptr) {
      菜单->addSeparator();
      continue;
    }
    // host_ does not exist yet when the menu is built. The lambda captures this and reads host_
    // when the entry is chosen.
    菜单->addAction(QString::fromUtf8(entry.caption), this,
                    [this, handler = entry.handler] { handler(*host_); });
  }
}

void MainWindow::WireEvents() {
  connect(按钮1, &QPushButton::clicked, this, [this] { StartExtraction(*host_); });
  QQ号码编辑框->installEventFilter(this);
  connect(播放器1, &PlayerWidget::Error, this, [this] { OnPlayerError(*host_); });
  connect(播放器1, &PlayerWidget::Ended, this, [this] { OnSongEnded(*host_); });
  connect(播放器1, &PlayerWidget::CannotPlayHere, this, [this] { OnSongCannotPlayHere(*host_); });
  connect(播放器1, &PlayerWidget::FollowingStarted, this,
          [this] { OnFollowingRowStarted(*host_); });
  connect(播放器1, &PlayerWidget::PreviousRequested, this, [this] { PlayNeighbour(*host_, -1); });
  connect(播放器1, &PlayerWidget::NextRequested, this, [this] { PlayNeighbour(*host_, +1); });
  // Whatever moves the playing row, the selection or the list (its sort and filter too) moves
  // the buttons and the mark, and may change the row that plays next.
  const auto show_where_playing = [this] {
    ShowWherePlaying(*host_);
    PrepareFollowingRow(*host_);
  };
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(shown_, signal, this, show_where_playing);
  }
  connect(shown_, &QAbstractItemModel::modelReset, this, show_where_playing);
  connect(shown_, &QAbstractItemModel::layoutChanged, this, show_where_playing);
  for (const QKeySequence& keys : {QKeySequence(QKeySequence::Find), QKeySequence(Qt::Key_Find)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, find_bar_, &FindBar::Open);
  }
  connect(歌曲列表框->selectionModel(), &QItemSelectionModel::currentChanged, this,
          show_where_playing);
  connect(播放器1, &PlayerWidget::SongChanged, this, show_where_playing);
  connect(播放器1, &PlayerWidget::StateChanged, this, show_where_playing);
  connect(播放器1, &PlayerWidget::ModeChanged, this, [this] { OnPlayModeChanged(*host_); });

  // The mouse's right button, the menu key and Shift+F10 all come as one context-menu request.
  歌曲列表框->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(歌曲列表框, &QWidget::customContextMenuRequested, this, [this] { ShowRowMenu(*host_); });
  歌曲列表框->installEventFilter(this);
  歌曲列表框->viewport()->installEventFilter(this);
}

// Returning true swallows the event; otherwise the watched control handles it as usual.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The box still receives the key after the handler has seen it, so typing works as normal.
    if (watched == QQ号码编辑框) OnQqBoxKeyDown(*host_, HandlerKeyCode(*key));
    // A key the handler reports as dealt with goes no further, so the list does not act on it too.
    // The last argument is true for Shift alone; Ctrl+Shift gives false.
    if (watched == 歌曲列表框 &&
        OnSongListKeyDown(*host_, HandlerKeyCode(*key), key->modifiers() == Qt::ShiftModifier)) {
      return true;
    }
  }
  // The double click is not swallowed, so the list also gets it.
  if (watched == 歌曲列表框->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    OnSongListDoubleClicked(*host_);
  }
  return QWidget::eventFilter(watched, event);
}
