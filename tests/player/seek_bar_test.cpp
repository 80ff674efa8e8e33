// The seek bar repaints only where its handle moved: what the window shows after many such
// repaints must be what a whole repaint shows, and a move that leaves the handle on its pixel
// must paint nothing.

#include "host/player/seek_bar.h"

#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

namespace {

constexpr int kSongMs = 40000;

// The rectangles the bar was asked to paint.
class PaintLog : public QObject {
 public:
  QList<QRect> rects;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) rects.append(static_cast<QPaintEvent*>(event)->rect());
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

class SeekBarTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ShowsWhatAWholeRepaintShows_data();
  void ShowsWhatAWholeRepaintShows();
  void PaintsOnlyWhereTheHandleMoved();
  void TravelsWhatItsHandleTravels();

 private:
  // The bar's pixels as the window holds them, every repaint so far included.
  QImage OnScreen() const;
  // The same, the window painted anew as a whole.
  QImage WholeRepaint() const;
  QRect BarInWindow() const;
  void Settle();

  std::unique_ptr<QWidget> window_;
  SeekBar* bar_ = nullptr;
  PaintLog paints_;
};

void SeekBarTest::init() {
  window_ = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window_.get());
  bar_ = new SeekBar(window_.get());
  layout->addWidget(bar_);
  bar_->setRange(0, kSongMs);
  window_->resize(440, 40);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  Settle();
  bar_->installEventFilter(&paints_);
}

void SeekBarTest::cleanup() {
  window_.reset();
  paints_.rects.clear();
}

void SeekBarTest::Settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::processEvents();
}

QRect SeekBarTest::BarInWindow() const {
  return {bar_->mapTo(window_.get(), QPoint(0, 0)), bar_->size()};
}

QImage SeekBarTest::OnScreen() const {
  const QRect bar = BarInWindow();
  return window_->screen()
      ->grabWindow(window_->winId(), bar.x(), bar.y(), bar.width(), bar.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage SeekBarTest::WholeRepaint() const {
  return window_->grab(BarInWindow()).toImage().convertToFormat(QImage::Format_RGB32);
}

void SeekBarTest::ShowsWhatAWholeRepaintShows_data() {
  QTest::addColumn<QList<int>>("values");
  QTest::addColumn<bool>("right_to_left");
  // A pixel's time of a 40 s song on this bar, about.
  QList<int> along;
  for (int value = 0; value <= 6000; value += 97) along.append(value);
  QTest::newRow("a pixel at a time") << along << false;
  QTest::newRow("right to left") << along << true;
  QTest::newRow("jumps both ways, past the handle's width")
      << QList<int>{30000, 500, 39999, 20000, 20050, kSongMs, 0} << false;
}

void SeekBarTest::ShowsWhatAWholeRepaintShows() {
  QFETCH(QList<int>, values);
  QFETCH(bool, right_to_left);
  window_->setLayoutDirection(right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
  Settle();
  for (const int value : values) {
    bar_->setValue(value);
    Settle();
    QCOMPARE(OnScreen(), WholeRepaint());
  }
}

void SeekBarTest::PaintsOnlyWhereTheHandleMoved() {
  // Less than a pixel's time: the handle stays where it is.
  bar_->setValue(1);
  Settle();
  QCOMPARE(paints_.rects, QList<QRect>{});

  bar_->setValue(kSongMs / 4);
  Settle();
  QCOMPARE(paints_.rects.size(), 1);
  QVERIFY2(paints_.rects.first().width() < bar_->width() / 2,
           "a step of the handle repaints the bar's whole width");

  // Anything but the value may change the whole bar.
  paints_.rects.clear();
  bar_->setRange(0, kSongMs * 2);
  Settle();
  QCOMPARE(paints_.rects, QList<QRect>{bar_->rect()});
}

void SeekBarTest::TravelsWhatItsHandleTravels() {
  // A bar that never worked it out before, of the same size and range.
  const auto fresh = [this] {
    SeekBar bar;
    bar.setRange(bar_->minimum(), bar_->maximum());
    bar.resize(bar_->size());
    return bar.HandleTravel();
  };
  QVERIFY(bar_->HandleTravel() > bar_->width() / 2);

  window_->resize(300, 40);
  QTRY_VERIFY(bar_->width() < 300);
  QCOMPARE(bar_->HandleTravel(), fresh());

  bar_->setRange(0, 0);  // nothing loaded: the handle stays put
  QCOMPARE(bar_->HandleTravel(), 0);
  bar_->setRange(0, kSongMs);
  QCOMPARE(bar_->HandleTravel(), fresh());
}

QTEST_MAIN(SeekBarTest)
#include "seek_bar_test.moc"
