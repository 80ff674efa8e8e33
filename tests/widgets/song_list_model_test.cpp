// The song list's model under Qt's model checker: rows kept in the batches they came in, read
// back in order, cells written in place, the list emptied. (main_window_test shows a long cell.)

#include "host/window/song_list_model.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QStyle>
#include <QtTest>
#include <iterator>
#include <string>
#include <vector>

using Qt::Literals::StringLiterals::operator""_s;

namespace {

// Rows whose cells say where they came from: "<batch>.<row in batch>" in every column.
std::vector<SongRow> Batch(int batch, int rows) {
  std::vector<SongRow> made(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    for (Text& cell : made[static_cast<std::size_t>(row)].cells) {
      cell = std::to_string(batch) + "." + std::to_string(row);
    }
  }
  return made;
}

}  // namespace

class SongListModelTest : public QObject {
  Q_OBJECT

 private slots:
  void KeepsItsRowsThroughEveryChange_data() {
    QTest::addColumn<QList<int>>("batches");  // rows per appended batch, in order
    QTest::addColumn<int>("written_row");     // its Address becomes "new"; -1: none
    QTest::addColumn<bool>("cleared_first");  // one batch appended, then the list emptied
    QTest::addColumn<QStringList>("addresses");

    QTest::newRow("nothing") << QList<int>{} << -1 << false << QStringList{};
    QTest::newRow("an empty batch adds nothing") << QList<int>{0} << 0 << false << QStringList{};
    QTest::newRow("one batch") << QList<int>{2} << -1 << false << QStringList{u"0.0"_s, u"0.1"_s};
    QTest::newRow("read back across batches")
        << QList<int>{1, 0, 2} << -1 << false << QStringList{u"0.0"_s, u"2.0"_s, u"2.1"_s};
    QTest::newRow("a cell written in a later batch")
        << QList<int>{2, 2} << 2 << false << QStringList{u"0.0"_s, u"0.1"_s, u"new"_s, u"1.1"_s};
    QTest::newRow("a row that does not exist is not written")
        << QList<int>{1} << 1 << false << QStringList{u"0.0"_s};
    QTest::newRow("emptied, then filled anew")
        << QList<int>{1} << 0 << true << QStringList{u"new"_s};
  }

  void KeepsItsRowsThroughEveryChange() {
    QFETCH(QList<int>, batches);
    QFETCH(int, written_row);
    QFETCH(bool, cleared_first);
    QFETCH(QStringList, addresses);
    SongListModel model;
    QAbstractItemModelTester checker(&model,
                                     QAbstractItemModelTester::FailureReportingMode::QtTest);
    if (cleared_first) {
      model.AppendRows(Batch(9, 3));
      model.RemoveAllRows();
      QCOMPARE(model.rowCount(), 0);
    }
    for (int batch = 0; batch < batches.size(); ++batch) {
      model.AppendRows(Batch(batch, batches[batch]));
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    if (written_row >= 0) model.SetCell(written_row, SongColumn::Address, "new");

    QCOMPARE(model.rowCount(), addresses.size());
    QCOMPARE(changed.count(), written_row >= 0 && written_row < model.rowCount() ? 1 : 0);
    for (int row = 0; row < addresses.size(); ++row) {
      QCOMPARE(QString::fromStdString(model.Cell(row, SongColumn::Address)), addresses[row]);
      QCOMPARE(model.data(model.index(row, static_cast<int>(SongColumn::Address)), Qt::DisplayRole)
                   .toString(),
               addresses[row]);
    }
    QCOMPARE(model.Cell(addresses.size(), SongColumn::Address), Text());
  }

  void ThePlayingMarkStandsBesideOneTitle() {
    struct Case {
      const char* name;
      int marked;          // SetPlayingMark's row
      bool cleared;        // the rows emptied and filled again afterwards
      int shown;           // the row whose title bears it; -1: none
      QList<int> changed;  // rows told of a change of their mark, in order
    };
    // Row 1 bears the mark before each case.
    const Case cases[] = {
        {"moved to another row", 2, false, 2, {1, 2}},
        {"taken away", -1, false, -1, {1}},
        {"a row that does not exist marks none", 5, false, -1, {1}},
        {"kept on its row", 1, false, 1, {1, 1}},
        {"gone with the rows", 1, true, -1, {1, 1}},
    };
    const QIcon mark = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
    for (const Case& c : cases) {
      SongListModel model;
      model.AppendRows(Batch(0, 3));
      model.SetPlayingMark(1, mark);
      QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
      model.SetPlayingMark(c.marked, mark);
      if (c.cleared) {
        model.RemoveAllRows();
        model.AppendRows(Batch(1, 3));
      }
      QList<int> changed;
      for (const QList<QVariant>& change : changes) {
        const auto from = change[0].value<QModelIndex>();
        QVERIFY2(
            from.column() == 1 && change[2].value<QList<int>>() == QList<int>{Qt::DecorationRole},
            c.name);
        changed << from.row();
      }
      QVERIFY2(changed == c.changed, c.name);
      for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < kSongColumnCount; ++column) {
          const bool bears = row == c.shown && column == 1;  // the Id stays readable
          QVERIFY2(model.index(row, column).data(Qt::DecorationRole).isNull() != bears, c.name);
        }
      }
    }
  }

  void DraggedRowsCarryTheirRecordsAndTheAddressesHandedOut() {
    struct Case {
      const char* name;
      QList<int> rows;  // dragged, in the order the view gives them
      QString text;
      QList<QUrl> urls;
    };
    // The record is the row's singer and title; only "ok" addresses may be handed out.
    const Case cases[] = {
        {"one row", {0}, u"s0 t0"_s, {QUrl(u"http://ok/0"_s)}},
        {"rows in the order given, each once",
         {2, 0, 2},
         u"s2 t2\r\ns0 t0"_s,
         {QUrl(u"ftp://ok/2"_s), QUrl(u"http://ok/0"_s)}},
        {"an address not handed out leaves only the text", {1}, u"s1 t1"_s, {}},
        {"encoded as it leaves", {3}, u"s3 t3"_s, {QUrl::fromEncoded("http://ok/a%20b")}},
        {"beyond ASCII as a browser asks for it",
         {4},
         u"s4 t4"_s,
         {QUrl::fromEncoded("http://ok/%E6%9C%88%E5%85%89")}},
    };
    // The last one is http://ok/月光 in GBK.
    const char* addresses[] = {"http://ok/0", "file:///etc/passwd", "ftp://ok/2", "http://ok/a b",
                               "http://ok/\xD4\xC2\xB9\xE2"};
    SongListModel model;
    std::vector<SongRow> rows(std::size(addresses));
    for (size_t row = 0; row < rows.size(); ++row) {
      // Appended, not "s" + ...: g++ 12 misreads that copy (-Wrestrict).
      rows[row][SongColumn::Singer] = std::string("s").append(std::to_string(row));
      rows[row][SongColumn::SongName] = std::string("t").append(std::to_string(row));
      rows[row][SongColumn::Address] = addresses[row];
    }
    model.AppendRows(rows);
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled));  // nothing to carry yet
    model.SetDragFormats({.record =
                              [](const SongRow& row) {
                                return row[SongColumn::Singer] + " " + row[SongColumn::SongName];
                              },
                          .handed_out =
                              [](std::string_view address) {
                                return address.find("://ok/") != std::string_view::npos;
                              }});
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled);
    for (const Case& c : cases) {
      QModelIndexList indexes;
      for (const int row : c.rows) {
        indexes << model.index(row, 0) << model.index(row, 3);  // every cell of a row comes
      }
      std::unique_ptr<QMimeData> data(model.mimeData(indexes));
      QVERIFY2(data != nullptr, c.name);
      QVERIFY2(data->text() == c.text, c.name);
      QVERIFY2(data->urls() == c.urls, c.name);
      QVERIFY2(data->hasFormat(u"text/uri-list"_s) == !c.urls.isEmpty(), c.name);
    }
  }
};

QTEST_MAIN(SongListModelTest)
#include "song_list_model_test.moc"
