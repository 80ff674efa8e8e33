#include "app/main_window.h"

#include <QAbstractItemView>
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
#include <vector>

#include "app/chinese_qt_texts.h"
#include "extraction/music_list.h"
#include "host/gbk.h"
#include "host/gbk_qt.h"
#include "support/answers.h"

namespace {

template <typename Widget>
Widget* Find(QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromUtf8(name));
}

QString Cell(QAbstractItemView* view, int row, int column) {
  return view->model()->index(row, column).data().toString();
}

std::string Answer(int songs, const std::string& tag) {
  std::vector<SampleSong> list;
  for (int i = 0; i < songs; ++i) {
    const std::string n = tag + std::to_string(i);
    list.push_back({"singer" + n, "name" + n, "http://m.example/" + n, "note" + n});
  }
  return MusicListAnswer(list);
}

// Records the addresses fetched and answers each with a fixed body.
struct RecordingHttp {
  std::mutex mutex;
  std::vector<Text> requests;
  std::string body;

  HttpFetch Fetch() {
    return [this](const Text& address) {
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

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void QtsOwnButtonsReadInChinese() {
    UseChineseQtTexts(*QCoreApplication::instance());
    QMessageBox box(QMessageBox::Question, {}, {}, QMessageBox::Yes | QMessageBox::No);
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
    for (const Control& c :
         {Control{"标签2", {338, 7, 472, 32}}, Control{"歌曲列表框", {8, 39, 800, 280}},
          Control{"按钮1", {206, 4, 124, 30}}, Control{"QQ号码编辑框", {54, 8, 136, 24}},
          Control{"标签1", {9, 0, 56, 40}}, Control{"状态条1", {0, 388, 821, 20}}}) {
      QWidget* control = Find<QWidget>(window, c.name);
      QVERIFY2(control != nullptr, c.name);
      QCOMPARE(control->geometry(), c.rectangle);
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

    auto* list = Find<QTreeView>(window, "歌曲列表框");
    const char* headers[] = {"ID", "歌名", "歌手", "地址", "心情备注"};
    const int widths[] = {30, 150, 80, 350, 150};
    QCOMPARE(list->model()->columnCount(), 5);
    QCOMPARE(list->model()->rowCount(), 0);
    for (int column = 0; column < 5; ++column) {
      QCOMPARE(list->model()->headerData(column, Qt::Horizontal).toString(),
               QString::fromUtf8(headers[column]));
      QCOMPARE(list->columnWidth(column), widths[column]);
    }

    struct Pane {
      const char* name;
      int width;
      const char* text;
    };
    for (const Pane& p :
         {Pane{"MessagePane", 260, "[提示]:请输入要提取的QQ号码... "},
          Pane{"HintPane", 410, "右键点击歌曲列表框,可以选择在线试听,复制名称,下载歌曲等功能."},
          Pane{"GreetingPane", 150, "  绿色软件  欢迎使用"}}) {
      auto* pane = Find<QLabel>(window, p.name);
      QVERIFY2(pane != nullptr, p.name);
      QCOMPARE(pane->width(), p.width);
      QCOMPARE(pane->text(), QString::fromUtf8(p.text));
    }

    auto* menu = Find<QMenu>(window, "菜单");
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->title(), QString::fromUtf8("菜单"));
    QStringList captions;
    for (QAction* action : menu->actions()) {
      captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    QCOMPARE(captions, QString::fromUtf8("在线试听 下载歌曲 在线搜歌 - 复制歌名 复制歌手 复制地址 "
                                         "复制备注 复制全部信息")
                           .split(' '));
  }

  void EnterWithAnyModifierAndTheButtonFetchTheTypedNumber() {
    RecordingHttp http;
    http.body = Answer(3, "a");
    MainWindow window(http.Fetch());
    window.show();
    auto* box = Find<QLineEdit>(window, "QQ号码编辑框");
    auto* list = Find<QTreeView>(window, "歌曲列表框");
    QTest::keyClicks(box, QString::fromUtf8(" 10001&x"));

    size_t expected = 0;
    const auto fetches = [&] {
      ++expected;
      QTRY_COMPARE(http.Count(), expected);
      QTRY_COMPARE(list->model()->rowCount(), 3);
    };
    QTest::keyClick(box, Qt::Key_Return);
    fetches();
    QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
    fetches();
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier);
    fetches();
    QTest::mouseClick(Find<QPushButton>(window, "按钮1"), Qt::LeftButton);
    fetches();
    QTest::keyClick(box, Qt::Key_A);
    QTest::qWait(100);
    QCOMPARE(http.Count(), expected);

    QCOMPARE(http.requests.front(), MusicListRequest(GbkFromUtf8(" 10001&x")));
    QCOMPARE(Cell(list, 2, 0), QStringLiteral("3"));
    QCOMPARE(Cell(list, 2, 1), QStringLiteral("namea2"));
    QCOMPARE(Find<QLabel>(window, "MessagePane")->text(),
             QString::fromUtf8("[提示]:成功提取到歌曲3首,双击点播."));
  }

  void AnEmptyBoxBringsTheReminderAndNoFetch() {
    RecordingHttp http;
    MainWindow window(http.Fetch());
    window.show();
    QString shown_text, shown_title;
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
    QTest::qWait(50);
    QCOMPARE(http.Count(), size_t{0});
    QCOMPARE(Find<QLabel>(window, "MessagePane")->text(),
             QString::fromUtf8("[提示]:请输入要提取的QQ号码... "));
  }

  void ASecondExtractionClearingMidwayNeitherTearsNorMisnumbersRows() {
    constexpr int kSongs = 20000;
    const std::string first_answer = Answer(kSongs, "a");
    const std::string second_answer = Answer(kSongs, "b");
    std::atomic<int> calls{0};
    MainWindow window(
        [&](const Text&) { return Text(calls++ == 0 ? first_answer : second_answer); });
    window.show();
    Find<QLineEdit>(window, "QQ号码编辑框")->setText(QStringLiteral("1"));
    auto* button = Find<QPushButton>(window, "按钮1");
    auto* list = Find<QTreeView>(window, "歌曲列表框");
    auto* rows = list->model();

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(rows->rowCount() > 0);
    QTest::mouseClick(button, Qt::LeftButton);  // clears while the first worker appends

    const auto holds_last_of = [&](QChar tag) {
      const QString last = QStringLiteral("singer%1%2").arg(tag).arg(kSongs - 1);
      for (int row = rows->rowCount() - 1; row >= 0; --row) {
        if (Cell(list, row, 2) == last) return true;
      }
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(holds_last_of('a') && holds_last_of('b'), 30000);

    int from_second = 0;
    for (int row = 0; row < rows->rowCount(); ++row) {
      QCOMPARE(Cell(list, row, 0), QString::number(row + 1));
      const QString tag = Cell(list, row, 2).mid(6);  // after "singer"
      QCOMPARE(Cell(list, row, 1), "name" + tag);
      QCOMPARE(Cell(list, row, 3), "http://m.example/" + tag);
      QCOMPARE(Cell(list, row, 4), "note" + tag);
      from_second += tag.startsWith('b') ? 1 : 0;
    }
    QCOMPARE(from_second, kSongs);
    QTRY_COMPARE(Find<QLabel>(window, "MessagePane")->text(),
                 QString::fromUtf8("[提示]:成功提取到歌曲%1首,双击点播.").arg(rows->rowCount()));
  }

  void TheKeyboardOpensTheRowMenuOnlyOverASelectedRow() {
    RecordingHttp http;
    http.body = Answer(2, "a");
    MainWindow window(http.Fetch());
    window.show();
    Find<QLineEdit>(window, "QQ号码编辑框")->setText(QStringLiteral("1"));
    QTest::mouseClick(Find<QPushButton>(window, "按钮1"), Qt::LeftButton);
    auto* list = Find<QTreeView>(window, "歌曲列表框");
    QTRY_COMPARE(list->model()->rowCount(), 2);
    auto* menu = Find<QMenu>(window, "菜单");

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Menu);
    QVERIFY(!menu->isVisible());

    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Menu);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
    QTest::keyClick(list, Qt::Key_F10);
    QVERIFY(!menu->isVisible());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
