// The song list's model under Qt's model checker: rows kept in the batches they came in, read
// back in order, cells written in place, the list emptied. (main_window_test shows a long cell.)

#include "host/window/song_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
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
};

QTEST_MAIN(SongListModelTest)
#include "song_list_model_test.moc"
