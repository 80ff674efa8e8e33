// The player's keys through the real window, a row playing: Space plays and pauses, Ctrl+Left
// and Ctrl+Right step through the rows, Shift+Left and Shift+Right seek, wherever the focus is
// but a text box, where they are text and its own moves; a focused button still takes Space.

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "host/player/player_widget.h"
#include "host/player/transport_keys.h"
#include "support/answers.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"
#include "support/test_workers.h"
#include "support/window_steps.h"

namespace {

constexpr int kLimitMs = 30000;  // a safety limit for a slow machine, not a timing claim
constexpr int kRows = 3;

// Where the focus is when a key comes.
enum class Focus { List, SeekBar, Volume, QqBox, FindBox };

template <typename Widget>
Widget* Find(QWidget& window, const char* name) {
  return window.findChild<Widget*>(QString::fromUtf8(name));
}

}  // namespace

Q_DECLARE_METATYPE(Focus)

class TransportKeysWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    UnsetProxyVariables();
    QVERIFY(UseFakeAudioSink());  // no sound wanted: a fake sink on purpose
    QVERIFY(server_.Listen());
    for (int row = 0; row < kRows; ++row) {
      server_.Serve(QStringLiteral("/row-%1.wav").arg(row), MakeWav(30, 8000), "audio/x-wav");
    }
  }

  void init() {
    std::vector<SampleSong> songs;
    for (int row = 0; row < kRows; ++row) {
      const QUrl address = server_.Url(QStringLiteral("/row-%1.wav").arg(row));
      songs.push_back({"singer", "name", address.toString().toStdString(), ""});
    }
    workers_ = std::make_unique<TestWorkers>();
    window_ = std::make_unique<MainWindow>(AnsweringWith(MusicListAnswer(songs), *workers_));
    list_ = ShowAndExtract(*window_, kRows, kLimitMs);
    QVERIFY(list_ != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    player_ = &window_->Player();
    // The middle row, so that there is a row before it and one after.
    list_->setCurrentIndex(list_->model()->index(1, 0));
    list_->setFocus();
    QTest::keyClick(list_, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(player_->State() == PlaybackState::Playing && player_->IsSeekable(),
                             kLimitMs);
    QCOMPARE(PlayingRow(), 1);
  }

  void cleanup() {
    window_.reset();
    workers_.reset();  // joined once the window is gone
  }

  void TheKeysSteerThePlayerWhereverTheFocusIsButATextBox_data() {
    QTest::addColumn<Focus>("focus");
    QTest::newRow("the list") << Focus::List;
    QTest::newRow("the seek bar") << Focus::SeekBar;
    QTest::newRow("the volume") << Focus::Volume;
  }
  void TheKeysSteerThePlayerWhereverTheFocusIsButATextBox() {
    QFETCH(Focus, focus);
    QWidget* target = Focused(focus);
    auto* seek = Find<QSlider>(*window_, "seek");
    const int volume = Find<QSlider>(*window_, "volume")->value();

    QTest::keyClick(target, Qt::Key_Space);
    QCOMPARE(player_->State(), PlaybackState::Paused);
    QTest::keyClick(target, Qt::Key_Space);
    QCOMPARE(player_->State(), PlaybackState::Playing);

    QSignalSpy seeked(player_, &PlayerWidget::Seeked);
    for (const auto& [key, step] :
         {std::pair{Qt::Key_Right, kKeySeekMs}, std::pair{Qt::Key_Left, -kKeySeekMs}}) {
      const qint64 from = seek->value();
      QTest::keyClick(target, key, Qt::ShiftModifier);
      QCOMPARE(seeked.size(), 1);
      QCOMPARE(seeked.takeFirst().at(0).toLongLong(), qMax<qint64>(from + step, 0));
    }

    QTest::keyClick(target, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(PlayingRow(), 2);
    QTest::keyClick(target, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(PlayingRow(), 0);
    // Nothing before the first row: the key does nothing, as the button would.
    QTest::keyClick(target, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(PlayingRow(), 0);
    QCOMPARE(list_->currentIndex().row(), 0);
    // The list kept its selection to the row playing, the volume its level.
    QCOMPARE(Find<QSlider>(*window_, "volume")->value(), volume);
  }

  void InATextBoxTheKeysAreText_data() {
    QTest::addColumn<Focus>("focus");
    QTest::newRow("the QQ box") << Focus::QqBox;
    QTest::newRow("the find bar") << Focus::FindBox;
  }
  void InATextBoxTheKeysAreText() {
    QFETCH(Focus, focus);
    auto* box = qobject_cast<QLineEdit*>(Focused(focus));
    QVERIFY(box != nullptr);
    box->setText(QStringLiteral("10001"));
    QSignalSpy seeked(player_, &PlayerWidget::Seeked);

    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(box->text(), QStringLiteral("10001 "));
    QCOMPARE(box->cursorPosition(), 6);
    QTest::keyClick(box, Qt::Key_Left, Qt::ControlModifier);  // a word back
    QCOMPARE(box->cursorPosition(), 0);
    QTest::keyClick(box, Qt::Key_Right, Qt::ShiftModifier);  // one character selected
    QCOMPARE(box->selectedText(), QStringLiteral("1"));
    QTest::keyClick(box, Qt::Key_Right, Qt::ControlModifier);

    QCOMPARE(player_->State(), PlaybackState::Playing);
    QCOMPARE(PlayingRow(), 1);
    QCOMPARE(seeked.size(), 0);
  }

  // A keyboard user who tabbed to a button presses it with Space, as anywhere on the desktop:
  // once, however long the key is held.
  void SpaceOnAFocusedButtonPressesIt() {
    auto* stop = Find<QToolButton>(*window_, "stop");
    auto* mute = Find<QToolButton>(*window_, "mute");
    QSignalSpy muted(mute, &QToolButton::toggled);

    mute->setFocus(Qt::TabFocusReason);
    QTest::keyPress(mute, Qt::Key_Space);
    QTest::keyPress(mute, Qt::Key_Space, Qt::NoModifier, -1);  // the key held: repeats come
    QTest::keyRelease(mute, Qt::Key_Space);
    QCOMPARE(muted.size(), 1);
    QVERIFY(mute->isChecked());
    QCOMPARE(player_->State(), PlaybackState::Playing);

    stop->setFocus(Qt::TabFocusReason);
    QTest::keyClick(stop, Qt::Key_Space);
    QCOMPARE(player_->State(), PlaybackState::Stopped);
  }

  void EachControlsTipNamesItsKey_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QList<TransportKey>>("keys");
    QTest::newRow("play/pause") << QStringLiteral("playPause")
                                << QList<TransportKey>{TransportKey::PlayPause};
    QTest::newRow("previous") << QStringLiteral("previous")
                              << QList<TransportKey>{TransportKey::Previous};
    QTest::newRow("next") << QStringLiteral("next") << QList<TransportKey>{TransportKey::Next};
    QTest::newRow("seek") << QStringLiteral("seek")
                          << QList<TransportKey>{TransportKey::SeekBack, TransportKey::SeekForward};
  }
  void EachControlsTipNamesItsKey() {
    QFETCH(QString, control);
    QFETCH(QList<TransportKey>, keys);
    auto* widget = window_->findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    for (const TransportKey key : keys) {
      const QString name = KeysOf(key).toString(QKeySequence::NativeText);
      QVERIFY2(widget->toolTip().contains(name), qPrintable(widget->toolTip()));
    }
  }

 private:
  QWidget* Focused(Focus focus) {
    QWidget* widget = nullptr;
    switch (focus) {
      case Focus::List:
        widget = list_;
        break;
      case Focus::SeekBar:
        widget = Find<QSlider>(*window_, "seek");
        break;
      case Focus::Volume:
        widget = Find<QSlider>(*window_, "volume");
        break;
      case Focus::QqBox:
        widget = Find<QLineEdit>(*window_, "QQ号码编辑框");
        break;
      case Focus::FindBox:
        QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier);
        widget = Find<QLineEdit>(*window_, "FindBox");
        break;
    }
    widget->setFocus(Qt::TabFocusReason);
    return widget;
  }

  // The row whose clip plays, as the clip's name says it.
  int PlayingRow() const {
    const QString path = player_->Url().path();  // "/row-1.wav"
    return path.mid(5, 1).toInt();
  }

  ClipServer server_;
  std::unique_ptr<TestWorkers> workers_;
  std::unique_ptr<MainWindow> window_;
  QTreeView* list_ = nullptr;
  PlayerWidget* player_ = nullptr;
};

QZ_MEDIA_TEST_MAIN(TransportKeysWindowTest)
#include "transport_keys_window_test.moc"
