// The list as shown: the find text's matches, the three clicks on each header, and the
// neighbours of shown and hidden rows in a sorted, filtered list.

#include "host/window/song_list_proxy.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>
#include <vector>

#include "host/text/gbk.h"
#include "host/window/song_list_header.h"
#include "host/window/song_list_model.h"

namespace {

// Pinyin puts 阿 (a) < 爱 (ai) < 北 (bei) < 中 (zhong); code points put them the other way round.
// Ids compared as text would give 10 < 100 < 2 < 9; letters by code point, B < G < a < b.
std::vector<SongRow> Songs() {
  const char* rows[][5] = {
      {"10", "中国", "Beta", "http://d", ""},
      {"9", "阿里", "alpha", "http://c", "爱"},
      {"100", "北京", "Gamma", "http://a", "中"},
      {"2", "爱情", "beta2", "http://b", "北"},
  };
  std::vector<SongRow> songs;
  for (const auto& cells : rows) {
    SongRow song;
    for (int column = 0; column < kSongColumnCount; ++column) {
      song.cells[static_cast<size_t>(column)] = GbkFromUtf8(cells[column]);
    }
    songs.push_back(song);
  }
  return songs;
}

std::vector<int> ShownRows(const SongListProxy& shown) {
  return shown.ShownRows();
}

QString Describe(const std::vector<int>& rows) {
  QStringList parts;
  for (const int row : rows) parts << QString::number(row);
  return parts.join(u' ');
}

}  // namespace

class SongListProxyTest : public QObject {
  Q_OBJECT

 private slots:
  void FindsInTitleSingerAndNoteInAnyCase() {
    struct Case {
      const char* find;
      std::vector<int> shown;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3}}, {"中", {0, 2}},  // a title and a note
        {"爱", {1, 3}},                      // a note and a title
        {"BETA", {0, 3}},                    // singers, whatever the letter case
        {"gam", {2}},                        // part of a word
        {"http", {}},                        // addresses are not searched
        {"100", {}},                         // nor Ids
        {"国beta", {}},                      // no match runs from one cell into the next
        {"xyz", {}},
    };
    SongListModel songs;
    songs.AppendRows(Songs());
    SongListProxy shown;
    shown.setSourceModel(&songs);
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const Case& c : cases) {
      shown.SetFindText(QString::fromUtf8(c.find));
      QVERIFY2(ShownRows(shown) == c.shown,
               qPrintable(QString::fromUtf8(c.find) + QStringLiteral(": ") +
                          Describe(ShownRows(shown))));
    }
    // A row whose cell changes is found by its new text.
    shown.SetFindText(QStringLiteral("omega"));
    QVERIFY(ShownRows(shown).empty());
    songs.SetCell(1, SongColumn::Singer, "Omega");
    QCOMPARE(ShownRows(shown), std::vector<int>{1});
  }

  void EachHeaderSortsUpThenDownThenBackToTheListsOrder() {
    struct Case {
      SongColumn column;
      std::vector<int> ascending;
      std::vector<int> descending;
    };
    const Case cases[] = {
        {SongColumn::Id, {3, 1, 0, 2}, {2, 0, 1, 3}},        // as numbers
        {SongColumn::SongName, {1, 3, 2, 0}, {0, 2, 3, 1}},  // by pinyin
        {SongColumn::Singer, {1, 0, 3, 2}, {2, 3, 0, 1}},    // letters in any case
        {SongColumn::Address, {2, 3, 1, 0}, {0, 1, 3, 2}},
        {SongColumn::Note, {0, 1, 3, 2}, {2, 3, 1, 0}},  // the empty note first
    };
    for (const Case& c : cases) {
      SongListModel songs;
      songs.AppendRows(Songs());
      SongListProxy shown;
      shown.setSourceModel(&songs);
      QTreeView view;
      view.setHeader(new SongListHeader(&view));
      view.setModel(&shown);
      view.setSortingEnabled(true);
      view.show();
      QVERIFY(QTest::qWaitForWindowExposed(&view));
      const std::vector<int> own_order{0, 1, 2, 3};
      QCOMPARE(ShownRows(shown), own_order);

      QHeaderView* header = view.header();
      const int column = static_cast<int>(c.column);
      const QPoint on_header(header->sectionViewportPosition(column) + 5, header->height() / 2);
      for (const std::vector<int>& expected : {c.ascending, c.descending, own_order}) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on_header);
        QVERIFY2(ShownRows(shown) == expected,
                 qPrintable(
                     QStringLiteral("column %1: %2").arg(column).arg(Describe(ShownRows(shown)))));
      }
    }
  }

  void NeighboursFollowTheShownOrderPastHiddenRows() {
    struct Case {
      Qt::SortOrder order;  // by title
      int row;
      int step;
      int expected;
    };
    // Found by "e" (Beta, beta2): rows 0 and 3 are shown; by title 阿里(1) 爱情(3) 北京(2) 中国(0).
    const Case cases[] = {
        {Qt::AscendingOrder, 3, +1, 0},  {Qt::AscendingOrder, 3, -1, -1},
        {Qt::AscendingOrder, 0, +1, -1}, {Qt::AscendingOrder, 0, -1, 3},
        {Qt::AscendingOrder, 2, +1, 0},  {Qt::AscendingOrder, 2, -1, 3},    // hidden, between
        {Qt::AscendingOrder, 1, +1, 3},  {Qt::AscendingOrder, 1, -1, -1},   // hidden, first
        {Qt::AscendingOrder, -1, +1, 3}, {Qt::AscendingOrder, -1, -1, -1},  // no row
        {Qt::AscendingOrder, 7, +1, 3},                                     // no such row
        {Qt::DescendingOrder, 0, +1, 3}, {Qt::DescendingOrder, 2, +1, 3},
        {Qt::DescendingOrder, 2, -1, 0}, {Qt::DescendingOrder, 1, -1, 3},
    };
    SongListModel songs;
    songs.AppendRows(Songs());
    SongListProxy shown;
    shown.setSourceModel(&songs);
    shown.SetFindText(QStringLiteral("e"));
    for (const Case& c : cases) {
      shown.sort(static_cast<int>(SongColumn::SongName), c.order);
      QVERIFY2(shown.ShownNeighbour(c.row, c.step) == c.expected,
               qPrintable(QStringLiteral("order %1, row %2, step %3 gave %4")
                              .arg(c.order)
                              .arg(c.row)
                              .arg(c.step)
                              .arg(shown.ShownNeighbour(c.row, c.step))));
    }
  }

  void ASortedListPlacesLaterRowsAndChangedCells() {
    SongListModel songs;
    songs.AppendRows(Songs());
    SongListProxy shown;
    shown.setSourceModel(&songs);
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QItemSelectionModel selection(&shown);
    QSignalSpy warmed(&shown, &SongListProxy::WarmedUp);
    shown.sort(static_cast<int>(SongColumn::SongName), Qt::AscendingOrder);
    QCOMPARE(ShownRows(shown), std::vector<int>({1, 3, 2, 0}));
    selection.setCurrentIndex(shown.ShownIndexOf(2), QItemSelectionModel::ClearAndSelect);

    // 八 (ba) comes between 爱 (ai) and 北 (bei) once its place is worked out.
    SongRow later;
    later[SongColumn::SongName] = GbkFromUtf8("八");
    songs.AppendRows({later});
    QVERIFY(warmed.wait(10000));
    QCOMPARE(ShownRows(shown), std::vector<int>({1, 3, 4, 2, 0}));
    // 爱人 (ai ren) follows 爱情 (ai qing).
    warmed.clear();
    songs.SetCell(0, SongColumn::SongName, GbkFromUtf8("爱人"));
    QVERIFY(warmed.wait(10000));
    QCOMPARE(ShownRows(shown), std::vector<int>({1, 3, 0, 4, 2}));
    QCOMPARE(shown.SongOf(selection.currentIndex()), 2);  // the selection went along

    shown.sort(static_cast<int>(SongColumn::SongName), Qt::DescendingOrder);
    QCOMPARE(ShownRows(shown), std::vector<int>({2, 4, 0, 3, 1}));
    QCOMPARE(shown.SongOf(selection.currentIndex()), 2);
    shown.sort(-1, Qt::AscendingOrder);
    QCOMPARE(ShownRows(shown), std::vector<int>({0, 1, 2, 3, 4}));
  }
};

QTEST_MAIN(SongListProxyTest)
#include "song_list_proxy_test.moc"
