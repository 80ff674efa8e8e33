// The list's find bar and header sort in the real window, and the row actions, previous and
// next acting on the song the user sees whatever the sort and the filter.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "app/main_window.h"
#include "host/player/player_widget.h"
#include "support/answers.h"
#include "support/test_workers.h"
#include "support/window_steps.h"

using Qt::Literals::StringLiterals::operator""_s;

namespace {

// Searches all descendants by object name and gives null when none has both that name and that
// type. The names are decoded from UTF-8 because some are Chinese.
template <typename Widget>
Widget* Find(QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromUtf8(name));
}

// Counts rows in the view's own model, so row 0 is the topmost row after sorting and filtering.
// Column 1 holds the song name.
QString Title(QTreeView* list, int shown_row) {
  return list->model()->index(shown_row, 1).data().toString();
}

QStringList Titles(QTreeView* list) {
  QStringList titles;
  for (int row = 0; row < list->model()->rowCount(); ++row) titles << Title(list, row);
  return titles;
}

// Accepts the next message box as soon as it is up.
void AcceptNextBox() {
  // Called before the action that opens the box: the timer fires from the event loop that runs
  // while the box is up. Any other modal widget is left alone.
  QTimer::singleShot(0, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
}

}  // namespace

// Each test extracts twelve numbered songs through a worker and then drives the window with key
// presses and clicks. The sample names count from zero, namea0 to namea11, so a digit typed in the
// find box picks a known subset.
class FindSortWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void TheFindBarShowsMatchesAndKeepsTheSelection() {
    TestWorkers workers;
    MainWindow window(AnsweringWith(NumberedAnswer(12, "a"), workers));
    QTreeView* list = ShowAndExtract(window, 12);
    QVERIFY(list != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* bar = Find<QWidget>(window, "FindBar");
    auto* box = Find<QLineEdit>(window, "FindBox");
    auto* count = Find<QLabel>(window, "FindCount");
    QVERIFY(bar != nullptr && box != nullptr && count != nullptr);
    QVERIFY(!bar->isVisible());  // the window opens as it always did
    const QRect whole_list = list->geometry();
    // Unsorted, row 11 holds namea11, the song whose selection is followed through the filters
    // below.
    list->setCurrentIndex(list->model()->index(11, 0));

    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), box);
    QVERIFY(!bar->geometry().intersects(list->geometry()));
    // The bar takes its room from the list alone: the two rectangles together fill the list's
    // former one.
    QCOMPARE(list->geometry().united(bar->geometry()), whole_list);

    // Typed in capitals to show that letter case is ignored. Of twelve songs only 1, 10 and 11
    // have a name containing namea1.
    QTest::keyClicks(box, QStringLiteral("NAMEA1"));
    QCOMPARE(Titles(list), QStringList({u"namea1"_s, u"namea10"_s, u"namea11"_s}));
    QCOMPARE(count->text(), QString::fromUtf8("3/12 首"));
    QCOMPARE(Title(list, list->currentIndex().row()), QStringLiteral("namea11"));

    // The text stands in the note, not the name, so the filter looks beyond the title column.
    box->setText(QStringLiteral("notea2"));  // hides the selected song
    QCOMPARE(Titles(list), QStringList({u"namea2"_s}));
    QVERIFY(!list->selectionModel()->hasSelection());
    box->setText(QStringLiteral("1"));  // and shows it again, still selected
    // Songs 1, 10 and 11 again. The ID column is not searched: the IDs count from one, so songs 0
    // and 9, with IDs 1 and 10, would make it five.
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(Title(list, list->selectionModel()->selectedRows().first().row()),
             QStringLiteral("namea11"));

    // Down leads from the box into the results without the mouse.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), list);

    box->setFocus();
    // Escape lifts the filter along with the bar, so all twelve rows return and the selection
    // stays on its song.
    QTest::keyClick(box, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(list->geometry(), whole_list);
    QCOMPARE(list->model()->rowCount(), 12);
    QCOMPARE(Title(list, list->selectionModel()->selectedRows().first().row()),
             QStringLiteral("namea11"));

    // The Find key opens it too, empty.
    QTest::sendKeyEvent(QTest::Click, &window, Qt::Key_Find, QString(), Qt::NoModifier);
    QVERIFY(bar->isVisible());
    // The "1" typed before Escape is gone, so the reopened bar filters nothing.
    QVERIFY(box->text().isEmpty());
    QCOMPARE(count->text(), QString::fromUtf8("12/12 首"));
  }

  // Qt Test runs the test of the same name once for each row here. The number selects the case in
  // that test's switch.
  void RowActionsAndNeighboursActOnTheSongShown_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Return") << 0;
    QTest::newRow("double-click") << 1;
    QTest::newRow("the menu's 在线试听") << 2;
    QTest::newRow("the menu's 复制歌名") << 3;
    QTest::newRow("the menu's 复制全部信息, and a drag") << 4;
    QTest::newRow("next") << 5;
    QTest::newRow("previous") << 6;
  }
  void RowActionsAndNeighboursActOnTheSongShown() {
    QFETCH(int, way);
    TestWorkers workers;
    MainWindow window(AnsweringWith(NumberedAnswer(12, "a"), workers));
    QTreeView* list = ShowAndExtract(window, 12);
    QVERIFY(list != nullptr);
    auto* 播放器1 = Find<PlayerWidget>(window, "播放器1");
    // The addresses lead nowhere: no correction prompt may interrupt the test.
    disconnect(播放器1, &PlayerWidget::Error, nullptr, nullptr);

    // Titles down (by the collator namea10 comes before namea9), then only those with "a1".
    QHeaderView* header = list->header();
    // The section's viewport position allows for column widths and scrolling, so the click falls
    // inside the title header.
    const QPoint on_title(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_title);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_title);
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(Find<QLineEdit>(window, "FindBox"), QStringLiteral("a1"));
    QCOMPARE(Titles(list), QStringList({u"namea11"_s, u"namea10"_s, u"namea1"_s}));

    // The middle of three rows has a neighbour on both sides. It is shown row 1 but song 10 of the
    // extraction, so code that mistook the shown row for the extracted one would act on namea1.
    const QModelIndex chosen = list->model()->index(1, 0);
    list->setCurrentIndex(chosen);
    list->setFocus();
    auto* 菜单 = Find<QMenu>(window, "菜单");
    const auto entry = [菜单](const char* caption) {
      for (QAction* action : 菜单->actions()) {
        if (action->text() == QString::fromUtf8(caption)) return action;
      }
      return static_cast<QAction*>(nullptr);
    };
    // Text left by an earlier data row must not satisfy the comparisons below.
    QGuiApplication::clipboard()->clear();
    // Holds for the three ways that play the chosen row. The next and previous cases replace it,
    // and the copying cases return before it is compared.
    QString expected_url = QStringLiteral("http://m.example/a10");
    switch (way) {
      case 0:
        QTest::keyClick(list, Qt::Key_Return);
        break;
      case 1:
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(chosen).center());
        break;
      case 2:
        entry("在线试听")->trigger();
        break;
      case 3:
        // Has to come before the trigger, which may not return until the box it opens is closed.
        AcceptNextBox();
        entry("复制歌名")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("namea10"));
        return;
      case 4:
        AcceptNextBox();
        entry("复制全部信息")->trigger();
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("singera10")));
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("notea10")));
        {  // a drag of the row carries the same record and its address
          // mimeData() hands a new object to its caller, so the test has to delete it.
          std::unique_ptr<QMimeData> dragged(list->model()->mimeData({chosen}));
          QVERIFY(dragged != nullptr);
          QCOMPARE(dragged->text(), QGuiApplication::clipboard()->text());
          QCOMPARE(dragged->urls(), QList<QUrl>{QUrl(QStringLiteral("http://m.example/a10"))});
        }
        return;
      case 5:
        // Plays namea10 first, so that there is a current song to move on from.
        QTest::keyClick(list, Qt::Key_Return);
        // Emits the player's signal directly instead of pressing its button. Next means one row
        // down as shown, from namea10 to namea1; in extraction order it would have been namea11.
        emit 播放器1->NextRequested();
        expected_url = QStringLiteral("http://m.example/a1");
        break;
      case 6:
        QTest::keyClick(list, Qt::Key_Return);
        emit 播放器1->PreviousRequested();
        // One row up as shown is namea11, where extraction order would give namea9.
        expected_url = QStringLiteral("http://m.example/a11");
        break;
    }
    // Compares only the address handed to the player, so nothing has to be reachable or audible.
    QCOMPARE(播放器1->Url(), QUrl(expected_url));
  }

  void TheExportSavesTheListAsShownThroughTheSaveDialog() {
    TestWorkers workers;
    MainWindow window(AnsweringWith(NumberedAnswer(12, "a"), workers));
    QTreeView* list = ShowAndExtract(window, 12);
    QVERIFY(list != nullptr);
    QHeaderView* header = list->header();
    const QPoint on_title(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_title);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_title);
    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(Find<QLineEdit>(window, "FindBox"), QStringLiteral("a1"));

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("chosen.m3u8"));
    QString dialog_title;
    // Runs inside the dialog's own event loop, while trigger() below is still waiting. If no file
    // dialog is up, the title stays empty and its comparison fails.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      dialog_title = dialog->windowTitle();
      dialog->selectFile(path);
      // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
      // file dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();  // as its Save button does
    });
    QAction* export_entry = Find<QMenu>(window, "菜单")->actions().last();
    QCOMPARE(export_entry->text(), QString::fromUtf8("导出播放列表"));
    export_entry->trigger();

    QCOMPARE(dialog_title, QString::fromUtf8("导出播放列表"));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // Three of the twelve songs, titles descending: the export follows both the filter and the
    // sort.
    QCOMPARE(saved.readAll(), QByteArray("#EXTM3U\n"
                                         "#EXTINF:-1,singera11 - namea11\nhttp://m.example/a11\n"
                                         "#EXTINF:-1,singera10 - namea10\nhttp://m.example/a10\n"
                                         "#EXTINF:-1,singera1 - namea1\nhttp://m.example/a1\n"));
    // The chosen file is the only one in the folder, so saving leaves no temporary file beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"chosen.m3u8"_s});
  }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FindSortWindowTest)
#include "find_sort_window_test.moc"
