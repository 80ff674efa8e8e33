/*
 * Drives the real main window through widget tests, with canned fetch answers in place of the
 * network. A test hands the window a fetch function and a worker launcher, types or clicks as a
 * user would, then waits on the event loop until the list and the message pane show the outcome.
 * The fetch runs on worker threads while the checks run on the GUI thread, so declaration order
 * matters: the answer source comes first, then the workers, then the window, and they are
 * destroyed in reverse. Other tests need no fetch and check layout, button texts, focus order,
 * accessible names and the box for a missing module.
 */
#include "app/main_window.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "app/after_first_paint.h"
#include "app/chinese_qt_texts.h"
#include "app/missing_module_box.h"
#include "extraction/music_list.h"
#include "host/modules/modules.h"
#include "host/player/player_widget.h"
#include "host/text/gbk.h"
#include "host/text/gbk_qt.h"
#include "host/window/song_list_model.h"
#include "support/answers.h"
#include "support/found_message.h"
#include "support/test_workers.h"
#include "support/window_steps.h"

namespace {

// Looks a widget up by object name at any depth below the window. The result is null when the name
// or the type does not match, so a renamed control shows up as a null pointer in the test that
// uses it.
template <typename Widget>
Widget* Find(QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromUtf8(name));
}

// Reads through the view's own model, so row and column are those of the list as shown and the
// text is the display text, which may be shorter than the stored field.
QString Cell(QAbstractItemView* view, int row, int column) {
  return view->model()->index(row, column).data().toString();
}

// Records the addresses fetched and answers each with a fixed body.
struct RecordingHttp {
  // Guards `requests`, which workers append to while the test polls the count.
  std::mutex mutex;
  std::vector<Text> requests;
  // Set before the window can start a fetch; the workers then only read it.
  std::string body;

  // The returned function holds a pointer to this object, so the object must outlive every worker
  // that may still call it.
  HttpFetch Fetch() {
    return [this](const Text& address, const std::function<bool()>&) {
      const std::lock_guard lock(mutex);
      requests.push_back(address);
      return Text(body);
    };
  }
  size_t Count() {
    const std::lock_guard lock(mutex);
    return requests.size();
  }
};

// Counts finished paint events, so that a callback can tell whether it ran before or after the
// first one.
class PaintCountingWidget : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void WorkForAfterTheFirstPaintRunsOnceThePaintIsDone() {
    PaintCountingWidget window;
    int runs = 0;
    // -1 means never run; 0 would mean that the work ran ahead of the first paint.
    int paints_before_run = -1;
    RunAfterFirstPaint(window, [&] {
      ++runs;
      paints_before_run = window.paints;
    });
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0);  // not before anything is painted
    window.show();
    QTRY_COMPARE(runs, 1);
    // Exactly 1: the work came after the first paint event had been handled and before a second
    // one.
    QCOMPARE(paints_before_run, 1);
    // A further paint must not run the work again.
    window.repaint();
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
  }

  void QtsOwnButtonsReadInChinese() {
    // Has to come before the boxes are built, since a standard button takes its text when it is
    // created.
    UseChineseQtTexts(*QCoreApplication::instance());
    QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Yes | QMessageBox::No);
    // Only the start is compared, which leaves room for a mnemonic after the word.
    QVERIFY(box.button(QMessageBox::Yes)->text().startsWith(QString::fromUtf8("是")));
    QVERIFY(box.button(QMessageBox::No)->text().startsWith(QString::fromUtf8("否")));
    QMessageBox ok(QMessageBox::Information, {}, {}, QMessageBox::Ok);
    QVERIFY(ok.button(QMessageBox::Ok)->text().startsWith(QString::fromUtf8("确定")));
  }

  void TheDefinitionPlacesEveryControl() {
    MainWindow window;
    window.show();
    QCOMPARE(window.size(), QSize(821, 408));
    QVERIFY(window.findChild<QMenuBar*>() == nullptr);
    QVERIFY(!window.windowIcon().availableSizes().isEmpty());
    for (const int size : {16, 32, 48, 64}) {
      QVERIFY(window.windowIcon().availableSizes().contains(QSize(size, size)));
    }

    struct Control {
      const char* name;
      QRect rectangle;
    };
    // Rectangles are x, y, width and height within the control's parent. The status bar closes the
    // window exactly: 388 + 20 = 408, the window's height, and it spans the full 821.
    for (const Control& c :
         {Control{"标签2", {338, 7, 472, 32}}, Control{"歌曲列表框", {8, 39, 800, 280}},
          Control{"按钮1", {206, 4, 124, 30}}, Control{"QQ号码编辑框", {54, 8, 136, 24}},
          Control{"标签1", {9, 0, 56, 40}}, Control{"状态条1", {0, 388, 821, 20}}}) {
      QWidget* control = Find<QWidget>(window, c.name);
      QVERIFY2(control != nullptr, c.name);
      QCOMPARE(control->geometry(), c.rectangle);
      // A child counts as visible only once its window is shown, hence the show() before this
      // loop.
      QVERIFY(control->isVisible() && control->isEnabled());
    }

    QCOMPARE(Find<QPushButton>(window, "按钮1")->text(), QString::fromUtf8("获取QQ空间音乐"));
    QCOMPARE(Find<QLabel>(window, "标签1")->text(), QString::fromUtf8("QQ号码:"));
    QVERIFY(Find<QLineEdit>(window, "QQ号码编辑框")->text().isEmpty());
    auto* description = Find<QLabel>(window, "标签2");
    QVERIFY(description->text().startsWith(QString::fromUtf8(
        "说明:在QQ号码框中填写需要查看的QQ号码.点击[获取QQ空间音乐]按钮即可开始提取\r\n"
        "当前版本支持在线点播,下载,智能纠错.欢迎提出宝贵意见: ")));
    QCOMPARE(description->palette().color(QPalette::WindowText), QColor(0, 0, 255));

    auto* 歌曲列表框 = Find<QTreeView>(window, "歌曲列表框");
    const char* headers[] = {"ID", "歌名", "歌手", "地址", "心情备注"};
    const int widths[] = {30, 150, 80, 350, 150};
    QCOMPARE(歌曲列表框->model()->columnCount(), 5);
    QCOMPARE(歌曲列表框->model()->rowCount(), 0);
    for (int column = 0; column < 5; ++column) {
      QCOMPARE(歌曲列表框->model()->headerData(column, Qt::Horizontal).toString(),
               QString::fromUtf8(headers[column]));
      QCOMPARE(歌曲列表框->columnWidth(column), widths[column]);
    }

    struct Pane {
      const char* name;
      int width;
      const char* text;
    };
    // The pane widths add up to 260 + 410 + 150 = 820, within the status bar's 821.
    for (const Pane& p :
         {Pane{"MessagePane", 260, "[提示]:请输入要提取的QQ号码... "},
          Pane{"HintPane", 410, "右键点击歌曲列表框,可以选择在线试听,复制名称,下载歌曲等功能."},
          Pane{"GreetingPane", 150, "  绿色软件  欢迎使用"}}) {
      auto* pane = Find<QLabel>(window, p.name);
      QVERIFY2(pane != nullptr, p.name);
      QCOMPARE(pane->width(), p.width);
      QCOMPARE(pane->text(), QString::fromUtf8(p.text));
    }

    auto* 菜单 = Find<QMenu>(window, "菜单");
    QVERIFY(菜单 != nullptr);
    QCOMPARE(菜单->title(), QString::fromUtf8("菜单"));
    // Separators become "-" so that the grouping is checked along with the order. Splitting the
    // expected text at spaces works only while no caption contains one.
    QStringList captions;
    for (QAction* action : 菜单->actions()) {
      captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    QCOMPARE(captions, QString::fromUtf8("在线试听 下载歌曲 在线搜歌 - 复制歌名 复制歌手 复制地址 "
                                         "复制备注 复制全部信息 - 下一首播放 - 导出播放列表")
                           .split(u' '));
  }

  void EnterWithAnyModifierAndTheButtonFetchTheTypedNumber() {
    RecordingHttp http;
    http.body = NumberedAnswer(3, "a");
    TestWorkers workers;  // joined before `http` goes
    MainWindow window({.http_get = http.Fetch(), .start_worker = workers.Launcher()});
    window.show();
    auto* QQ号码编辑框 = Find<QLineEdit>(window, "QQ号码编辑框");
    auto* 歌曲列表框 = Find<QTreeView>(window, "歌曲列表框");
    // The leading space and the "&x" are there on purpose: the request checked below is built from
    // the text exactly as typed, neither trimmed nor cut at the ampersand.
    QTest::keyClicks(QQ号码编辑框, QString::fromUtf8(" 10001&x"));

    size_t expected = 0;
    // Each call expects one more request than the last and a list of 3 rows again, not 6 or 9,
    // because a new fetch replaces the old rows.
    const auto fetches = [&] {
      ++expected;
      QTRY_COMPARE(http.Count(), expected);
      QTRY_COMPARE(歌曲列表框->model()->rowCount(), 3);
    };
    QTest::keyClick(QQ号码编辑框, Qt::Key_Return);
    fetches();
    QTest::keyClick(QQ号码编辑框, Qt::Key_Enter, Qt::KeypadModifier);
    fetches();
    QTest::keyClick(QQ号码编辑框, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
    fetches();
    QTest::mouseClick(Find<QPushButton>(window, "按钮1"), Qt::LeftButton);
    fetches();
    QTest::keyClick(QQ号码编辑框, Qt::Key_A);
    QCOMPARE(workers.Started(), static_cast<int>(expected));  // a worker starts at the key

    QCOMPARE(http.requests.front(), MusicListRequest(GbkFromUtf8(" 10001&x")));
    // The ID column counts from 1 while the sample titles count from 0, so the third row pairs "3"
    // with "namea2".
    QCOMPARE(Cell(歌曲列表框, 2, 0), QStringLiteral("3"));
    QCOMPARE(Cell(歌曲列表框, 2, 1), QStringLiteral("namea2"));
    QCOMPARE(Find<QLabel>(window, "MessagePane")->text(),
             QString::fromStdString(FoundMessageUtf8(3)));
  }

  void AnEmptyBoxBringsTheReminderAndNoFetch() {
    RecordingHttp http;
    TestWorkers workers;  // joined before `http` goes
    MainWindow window({.http_get = http.Fetch(), .start_worker = workers.Launcher()});
    window.show();
    QString shown_text, shown_title;
    // Queued before the key press because the reminder is modal: the key click does not return
    // until the box is closed, and this timer fires inside the box's own event loop. If no box is
    // up, the strings stay empty and the comparisons below fail.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown_text = box->text();
      shown_title = box->windowTitle();
      box->accept();
    });
    QTest::keyClick(Find<QLineEdit>(window, "QQ号码编辑框"), Qt::Key_Return);
    QCOMPARE(shown_text, QString::fromUtf8("请先填写需要提取背景音乐的QQ号码."));
    QCOMPARE(shown_title, QString::fromUtf8("提示"));
    QCOMPARE(workers.Started(), 0);
    QCOMPARE(Find<QLabel>(window, "MessagePane")->text(),
             QString::fromUtf8("[提示]:请输入要提取的QQ号码... "));
  }

  // Forces the overlap of two extractions: the first list's opening batch of rows triggers a
  // second click while the remaining rows are still to come. Rows of the first list that arrive
  // after the clearing must be dropped.
  void ASecondExtractionClearingMidAppendLeavesOnlyItsOwnRows() {
    constexpr int kFirstSongs = 2000;
    constexpr int kSecondSongs = 3;
    TestWorkers workers;
    // The first screenful reaches the view on its own, ahead of the rest of the first list.
    MainWindow window({.http_get = workers.GatedFetch([&](int worker, const Text&) {
                         return worker == 0 ? NumberedAnswer(kFirstSongs, "a")
                                            : NumberedAnswer(kSecondSongs, "b");
                       }),
                       .start_worker = workers.Launcher()});
    window.show();
    Find<QLineEdit>(window, "QQ号码编辑框")->setText(QStringLiteral("1"));
    auto* 按钮1 = Find<QPushButton>(window, "按钮1");
    auto* 歌曲列表框 = Find<QTreeView>(window, "歌曲列表框");
    auto* rows = 歌曲列表框->model();

    int rows_when_cleared = -1;
    QMetaObject::Connection first_rows;
    // The handler disconnects itself at the first insertion, so only one second click is made. The
    // connection is declared beforehand so that the lambda can refer to it.
    first_rows = connect(rows, &QAbstractItemModel::rowsInserted, this, [&] {
      disconnect(first_rows);
      rows_when_cleared = rows->rowCount();
      // Queued rather than clicked here, since clearing the model from inside its own rowsInserted
      // signal would change it while it is still reporting the insertion.
      QMetaObject::invokeMethod(
          按钮1, [按钮1] { QTest::mouseClick(按钮1, Qt::LeftButton); }, Qt::QueuedConnection);
    });
    QTest::mouseClick(按钮1, Qt::LeftButton);
    workers.Open(0);
    QTRY_COMPARE(workers.Started(), 2);
    // Shows that the overlap really happened. Had all 2000 rows come in one batch, the rest of the
    // test would prove nothing.
    QVERIFY2(rows_when_cleared > 0 && rows_when_cleared < kFirstSongs,
             "the second extraction did not clear the list before the first one's last rows");

    // The second worker answers only once the first has queued all its rows, so the message
    // of the second's last row comes after every row of the first.
    QTRY_COMPARE(workers.Finished(), 1);
    workers.Open(1);
    QTRY_COMPARE(Find<QLabel>(window, "MessagePane")->text(),
                 QString::fromStdString(FoundMessageUtf8(kSecondSongs)));
    QCOMPARE(rows->rowCount(), kSecondSongs);
    // IDs start again at 1 and every singer is from the "b" answer, so neither leftover rows nor a
    // continued count would pass.
    for (int row = 0; row < kSecondSongs; ++row) {
      QCOMPARE(Cell(歌曲列表框, row, 0), QString::number(row + 1));
      QCOMPARE(Cell(歌曲列表框, row, 2), QStringLiteral("singerb%1").arg(row));
    }
  }

  void AGiantFieldIsKeptWholeButShownShort() {
    // One ASCII byte, then two-byte characters: a cut at the first kilobyte falls between the
    // halves of a character unless it minds them.
    std::string title = "a";
    for (int i = 0; i < 500000; ++i) title += GbkFromUtf8("中");
    RecordingHttp http;
    http.body = MusicListAnswer(std::vector<SampleSong>{{"singer", title, "http://m/1", ""}});
    TestWorkers workers;
    MainWindow window({.http_get = http.Fetch(), .start_worker = workers.Launcher()});
    QTreeView* 歌曲列表框 = ShowAndExtract(window, 1);
    QVERIFY(歌曲列表框 != nullptr);

    // "a" takes 1 byte and 511 two-byte characters take 1022, 1023 in all. The next character
    // would end at byte 1025, past 1024, so it is left out whole and the ellipsis follows.
    const QString shown =
        QString::fromUtf8("a") + QString::fromUtf8("中").repeated(511) + QString::fromUtf8("…");
    const QModelIndex cell = 歌曲列表框->model()->index(0, 1);
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), shown);
    const auto* songs = window.findChild<SongListModel*>();
    QVERIFY(songs != nullptr);
    // The model still holds the full GBK title of 1,000,001 bytes; only the display and tooltip
    // texts are shortened.
    QVERIFY(songs->Cell(0, SongColumn::SongName) == title);
  }

  void TheKeyboardStartsInTheBoxAndTabsInReadingOrder() {
    MainWindow window;
    window.show();
    // There is no focus widget until the window is active, so the checks below would otherwise
    // depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* QQ号码编辑框 = Find<QLineEdit>(window, "QQ号码编辑框");
    QCOMPARE(QApplication::focusWidget(), QQ号码编辑框);

    const QList<QWidget*> expected{Find<QPushButton>(window, "按钮1"),
                                   Find<QTreeView>(window, "歌曲列表框")};
    for (QWidget* next : expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
    // The player's controls come next; disabled ones (nothing loaded yet) are passed over.
    QWidget* after_list = QQ号码编辑框;
    for (QWidget* control : Find<QWidget>(window, "播放器1")->findChildren<QWidget*>()) {
      if ((control->focusPolicy() & Qt::TabFocus) != 0 && control->isEnabled()) {
        after_list = control;
        break;
      }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after_list);
  }

  // Walks every visible control that Tab can reach, disabled ones included, and checks its name
  // and those of the panes around it.
  void EveryFocusableControlHasAnAccessibleName() {
    MainWindow window;
    window.show();
    int named = 0;
    for (QWidget* control : window.findChildren<QWidget*>()) {
      if ((control->focusPolicy() & Qt::TabFocus) == 0 || !control->isVisibleTo(&window)) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      QVERIFY(accessible != nullptr);
      QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
               qPrintable(control->objectName() + QStringLiteral(" has no accessible name")));
      ++named;
      // A screen reader walking down to the control meets every pane around it by name too.
      for (QWidget* pane = control->parentWidget(); pane != &window; pane = pane->parentWidget()) {
        QVERIFY2(!QAccessible::queryAccessibleInterface(pane)->text(QAccessible::Name).isEmpty(),
                 qPrintable(pane->objectName() + QStringLiteral(" around ") +
                            control->objectName() + QStringLiteral(" has no accessible name")));
      }
    }
    // The box, the button, the list, and the player's play, stop, position, mute, volume,
    // previous, next and continuous play.
    QCOMPARE(named, 11);
    const struct {
      const char* object;
      const char* name;
    } cases[] = {{"QQ号码编辑框", "QQ号码"}, {"播放器1", "播放器"}, {"controls", "播放控制"}};
    for (const auto& c : cases) {
      QWidget* control = Find<QWidget>(window, c.object);
      QVERIFY2(control != nullptr, c.object);
      QCOMPARE(QAccessible::queryAccessibleInterface(control)->text(QAccessible::Name),
               QString::fromUtf8(c.name));
    }
  }

  void AMissingModuleIsNamedInABoxOnce() {
    ReportMissingModulesInBoxes();
    // Counts only boxes that are visible, carry the expected title and mention the file, so
    // unrelated top-level widgets do not matter.
    const auto boxes_naming = [](const char* file) {
      int count = 0;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->windowTitle() == QString::fromUtf8("提示") &&
            box->text().contains(QString::fromLatin1(file))) {
          ++count;
        }
      }
      return count;
    };
    // Looked up twice from a worker, as the fetch does.
    std::thread worker([] {
      ModuleSymbol("libqz_missing_for_test.so", "qz_entry");
      ModuleSymbol("libqz_missing_for_test.so", "qz_entry");
    });
    worker.join();
    // The lookup ran on a worker, but a box can only be made on the GUI thread. Once the worker is
    // joined its report is already posted, and this delivers it without waiting.
    QCoreApplication::sendPostedEvents();
    // Takes the reporter out again so that lookups in later tests open no boxes.
    SetMissingModuleReporter(nullptr);
    QCOMPARE(boxes_naming("libqz_missing_for_test.so"), 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
    }
  }

  // Qt Test runs this first and then the test of the same name once per row, with a fresh window
  // each time.
  void EachWayToStartTheSelectedRowPlaysIt_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Return") << 0;
    QTest::newRow("keypad Enter") << 1;
    QTest::newRow("double-click") << 2;
    QTest::newRow("the menu's 在线试听") << 3;
  }
  void EachWayToStartTheSelectedRowPlaysIt() {
    QFETCH(int, way);
    RecordingHttp http;
    http.body = NumberedAnswer(3, "a");
    TestWorkers workers;
    MainWindow window({.http_get = http.Fetch(), .start_worker = workers.Launcher()});
    QTreeView* 歌曲列表框 = ShowAndExtract(window, 3);
    QVERIFY(歌曲列表框 != nullptr);
    auto* 播放器1 = Find<PlayerWidget>(window, "播放器1");
    // The addresses lead nowhere: no correction prompt may interrupt the test.
    disconnect(播放器1, &PlayerWidget::Error, nullptr, nullptr);

    // The second row, so that playing the first one by default would fail: index 1 has the address
    // ending in "a1".
    const QModelIndex row = 歌曲列表框->model()->index(1, 0);
    歌曲列表框->setCurrentIndex(row);
    歌曲列表框->setFocus();
    // Selecting a row and focusing the list must load nothing by themselves.
    QVERIFY(播放器1->Url().isEmpty());
    switch (way) {
      case 0:
        QTest::keyClick(歌曲列表框, Qt::Key_Return);
        break;
      case 1:
        QTest::keyClick(歌曲列表框, Qt::Key_Enter, Qt::KeypadModifier);
        break;
      case 2:
        // Item views take mouse events on their viewport, and visualRect is in the viewport's
        // coordinates.
        QTest::mouseDClick(歌曲列表框->viewport(), Qt::LeftButton, {},
                           歌曲列表框->visualRect(row).center());
        break;
      case 3:
        Find<QMenu>(window, "菜单")->actions().first()->trigger();
        break;
    }
    QCOMPARE(播放器1->Url(), QUrl(QStringLiteral("http://m.example/a1")));
  }

  void TheKeyboardOpensTheRowMenuOnlyOverASelectedRow() {
    RecordingHttp http;
    http.body = NumberedAnswer(2, "a");
    TestWorkers workers;  // joined before `http` goes
    MainWindow window({.http_get = http.Fetch(), .start_worker = workers.Launcher()});
    QTreeView* 歌曲列表框 = ShowAndExtract(window, 2);
    QVERIFY(歌曲列表框 != nullptr);
    auto* 菜单 = Find<QMenu>(window, "菜单");

    歌曲列表框->setFocus();
    // The list has rows but none has been selected, so the menu key must do nothing.
    QTest::keyClick(歌曲列表框, Qt::Key_Menu);
    QVERIFY(!菜单->isVisible());

    歌曲列表框->setCurrentIndex(歌曲列表框->model()->index(1, 0));
    QTest::keyClick(歌曲列表框, Qt::Key_Menu);
    QTRY_VERIFY(菜单->isVisible());
    // Hidden before the next key, or the check after it would pass on the menu still open from
    // this one.
    菜单->hide();
    QTest::keyClick(歌曲列表框, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(菜单->isVisible());
    菜单->hide();
    // F10 opens the menu only together with Shift.
    QTest::keyClick(歌曲列表框, Qt::Key_F10);
    QVERIFY(!菜单->isVisible());
  }
};

// Creates the full QApplication that widgets need. The moc include after it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
