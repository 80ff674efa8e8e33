// The play mode on the player's bar and the row menu's 下一首播放 in the real window: the mode
// button says the mode it is in, and a queued row shows its place whatever the list's sort.

#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "app/main_window.h"
#include "host/player/player_controls.h"
#include "host/player/player_widget.h"
#include "support/answers.h"
#include "support/test_workers.h"
#include "support/window_steps.h"

namespace {

template <typename Widget>
Widget* Find(QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromUtf8(name));
}

// The shown row whose title is `title`, -1 for none.
int ShownRowOf(QTreeView* list, const QString& title) {
  for (int row = 0; row < list->model()->rowCount(); ++row) {
    if (list->model()->index(row, 1).data().toString() == title) return row;
  }
  return -1;
}

QImage Glyph(const QToolButton* button) {
  return button->icon().pixmap(QSize(32, 32)).toImage();
}

}  // namespace

class PlayModesWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void TheModeButtonStepsThroughTheModesAndSaysEach() {
    MainWindow window;
    window.show();
    PlayerWidget& player = window.Player();
    auto* button = Find<QToolButton>(window, "continuous");
    auto* menu = Find<QMenu>(window, "playModes");
    QVERIFY(button != nullptr && menu != nullptr);
    QCOMPARE(button->menu(), menu);
    const QList<PlayMode> modes{PlayMode::Single, PlayMode::Continuous, PlayMode::RepeatList,
                                PlayMode::RepeatSong, PlayMode::Shuffle};
    QStringList names;
    for (const PlayMode mode : modes) names << PlayerControls::ModeName(mode);
    QStringList entries;
    for (const QAction* action : menu->actions()) entries << action->text();
    QCOMPARE(entries, names);
    QCOMPARE(names.at(1), QString::fromUtf8("连续播放"));  // the toggle's name of old
    QSignalSpy changes(&player, &PlayerWidget::ModeChanged);

    QList<QImage> glyphs;
    for (qsizetype step = 0; step <= modes.size(); ++step) {
      const PlayMode mode = modes.at(step % modes.size());
      QCOMPARE(player.Mode(), mode);
      QCOMPARE(button->accessibleName(), PlayerControls::ModeName(mode));
      QCOMPARE(button->toolTip(), PlayerControls::ModeName(mode));
      QCOMPARE(button->isChecked(), mode != PlayMode::Single);  // pressed in while it plays on
      for (const QAction* action : menu->actions()) {
        QCOMPARE(action->isChecked(), action->text() == PlayerControls::ModeName(mode));
      }
      if (step < modes.size()) glyphs << Glyph(button);
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }
    QCOMPARE(changes.size(), modes.size() + 1);
    // Each mode its own glyph.
    for (qsizetype one = 0; one < glyphs.size(); ++one) {
      for (qsizetype other = one + 1; other < glyphs.size(); ++other) {
        QVERIFY2(glyphs.at(one) != glyphs.at(other), qPrintable(names.at(one) + names.at(other)));
      }
    }

    // The menu chooses any mode at once.
    menu->actions().at(3)->trigger();
    QCOMPARE(player.Mode(), PlayMode::RepeatSong);
    QCOMPARE(button->accessibleName(), QString::fromUtf8("单曲循环"));
  }

  void APlayNextRowShowsItsPlaceWhateverTheSort() {
    TestWorkers workers;
    MainWindow window(AnsweringWith(NumberedAnswer(5, "a"), workers));
    QTreeView* list = ShowAndExtract(window, 5);
    QVERIFY(list != nullptr);
    PlayerWidget& player = window.Player();
    // The addresses lead nowhere: no correction prompt may interrupt the test.
    disconnect(&player, &PlayerWidget::Error, nullptr, nullptr);
    QAction* play_next = nullptr;
    QStringList captions;
    for (QAction* action : Find<QMenu>(window, "菜单")->actions()) {
      captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
      if (action->text() == QString::fromUtf8("下一首播放")) play_next = action;
    }
    QVERIFY(play_next != nullptr);
    // After the entries' block, before the export.
    QCOMPARE(captions.mid(captions.size() - 4),
             QString::fromUtf8("- 下一首播放 - 导出播放列表").split(u' '));
    const auto place_of = [list](const char* title) {
      const QModelIndex cell = list->model()->index(ShownRowOf(list, QString::fromUtf8(title)), 1);
      return std::pair{cell.data(Qt::ToolTipRole).toString(),
                       !cell.data(Qt::DecorationRole).isNull()};
    };

    for (const char* title : {"namea3", "namea1"}) {
      list->setCurrentIndex(list->model()->index(ShownRowOf(list, QString::fromUtf8(title)), 1));
      play_next->trigger();
    }
    // Titles down: the rows move, their places go with them.
    QHeaderView* header = list->header();
    const QPoint on_title(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_title);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_title);
    QCOMPARE(ShownRowOf(list, QStringLiteral("namea4")), 0);

    QCOMPARE(place_of("namea3"), std::pair(QString::fromUtf8("namea3\n下一首播放: 第 1 首"), true));
    QCOMPARE(place_of("namea1"), std::pair(QString::fromUtf8("namea1\n下一首播放: 第 2 首"), true));
    QCOMPARE(place_of("namea4"), std::pair(QStringLiteral("namea4"), false));

    // Next plays the first queued, not the row after the one selected; the rest move up.
    player.RequestNext();
    QCOMPARE(player.Url(), QUrl(QStringLiteral("http://m.example/a3")));
    QCOMPARE(place_of("namea3").first, QStringLiteral("namea3"));
    QCOMPARE(place_of("namea1").first, QString::fromUtf8("namea1\n下一首播放: 第 1 首"));
  }
};

QTEST_MAIN(PlayModesWindowTest)
#include "play_modes_window_test.moc"
