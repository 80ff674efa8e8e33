// The window in the desktop's colour scheme, told by a stand-in portal on a private bus: read at
// start and followed as it changes. Checked on the window's own pixels, a row playing: the
// background is dark or light as the scheme says, and the player's glyphs, the playing mark and
// the description stand out from what they are drawn on.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "host/desktop/desktop_colours.h"
#include "host/desktop/readable_colour.h"
#include "host/player/player_widget.h"
#include "stand_in_desktop.h"
#include "support/answers.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"
#include "support/test_workers.h"
#include "support/window_steps.h"

namespace {

constexpr int kLimitMs = 30000;  // a safety limit for a slow machine, not a timing claim
constexpr uint kDark = 1;
constexpr uint kLight = 2;
// What text must stand out by (WCAG's 4.5:1), and a graphic such as a glyph (3:1).
constexpr double kReadable = 4.5;
constexpr double kDiscernible = 3.0;

// In `area` of `image`: the background, read at its corner, and how far the pixel that stands
// out most from it does.
struct Look {
  QColor background;
  double contrast = 0;
};
Look LookAt(const QImage& image, const QRect& area) {
  Look look{.background = image.pixelColor(area.topLeft() + QPoint(1, 1))};
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      look.contrast = std::max(look.contrast, Contrast(image.pixelColor(x, y), look.background));
    }
  }
  return look;
}

}  // namespace

class ColoursWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    UnsetProxyVariables();
    QVERIFY(UseFakeAudioSink());  // no sound wanted: a fake sink on purpose
    QVERIFY(server_.Listen());
    for (int row = 0; row < 3; ++row) {
      server_.Serve(QStringLiteral("/row-%1.wav").arg(row), MakeWav(30, 8000), "audio/x-wav");
    }
  }

  void cleanup() {
    window_.reset();
    workers_.reset();  // joined once the window is gone
    colours_.reset();
    portal_.reset();
    QApplication::setPalette(QPalette());  // the platform's again, for the next case
  }

  void TheWindowStartsInTheDesktopsScheme_data() {
    QTest::addColumn<uint>("scheme");
    QTest::newRow("dark") << kDark;
    QTest::newRow("light") << kLight;
  }
  void TheWindowStartsInTheDesktopsScheme() {
    QFETCH(uint, scheme);
    portal_ = std::make_unique<StandInPortal>(false, scheme);
    QVERIFY(portal_->Publish());
    colours_ = std::make_unique<DesktopColours>();
    QTRY_COMPARE_WITH_TIMEOUT(IsDarkPalette(QApplication::palette()), scheme == kDark, kLimitMs);
    QCOMPARE(colours_->IsDark(), scheme == kDark);
    ShowWithARowPlaying();

    DrawnIn(scheme);
  }

  void TheWindowFollowsTheSchemeAsItChanges() {
    portal_ = std::make_unique<StandInPortal>(false, 0);
    QVERIFY(portal_->Publish());
    colours_ = std::make_unique<DesktopColours>();
    QTRY_COMPARE_WITH_TIMEOUT(portal_->reads, 1, kLimitMs);
    ShowWithARowPlaying();
    QVERIFY(!colours_->IsDark());
    DrawnIn(kLight);

    for (const uint scheme : {kDark, kLight, kDark}) {
      QSignalSpy changed(colours_.get(), &DesktopColours::SchemeChanged);
      portal_->SetColourScheme(scheme);
      QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, kLimitMs);
      QCOMPARE(changed.first().first().toBool(), scheme == kDark);
      DrawnIn(scheme);
      if (QTest::currentTestFailed()) return;
    }
  }

 private:
  void ShowWithARowPlaying() {
    std::vector<SampleSong> songs;
    for (int row = 0; row < 3; ++row) {
      const QUrl address = server_.Url(QStringLiteral("/row-%1.wav").arg(row));
      songs.push_back({"singer", "name", address.toString().toStdString(), ""});
    }
    workers_ = std::make_unique<TestWorkers>();
    window_ = std::make_unique<MainWindow>(AnsweringWith(MusicListAnswer(songs), *workers_));
    list_ = ShowAndExtract(*window_, 3, kLimitMs);
    QVERIFY(list_ != nullptr);
    list_->setCurrentIndex(list_->model()->index(1, 0));
    list_->setFocus();
    QTest::keyClick(list_, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(window_->Player().State(), PlaybackState::Playing, kLimitMs);
    QVERIFY(!list_->model()->index(1, 1).data(Qt::DecorationRole).isNull());
  }

  // The window's pixels as `scheme` wants them: the playing row marked, selected and not.
  void DrawnIn(uint scheme) {
    // Qt hands the new palette on to each widget by an event of its own.
    const auto handed_on = [&] {
      const QList<QWidget*> widgets = window_->findChildren<QWidget*>();
      return std::all_of(widgets.begin(), widgets.end(), [&](const QWidget* widget) {
        return IsDarkPalette(widget->palette()) == (scheme == kDark);
      });
    };
    QTRY_VERIFY_WITH_TIMEOUT(handed_on(), kLimitMs);
    for (const int selected : {1, 0}) {
      list_->setCurrentIndex(list_->model()->index(selected, 0));
      const QImage image = window_->grab().toImage();
      const QColor background = image.pixelColor(2, 2);
      if (scheme == kDark) {
        QVERIFY2(Luminance(background) < 0.1, qPrintable(background.name()));
      } else {
        QVERIFY2(Luminance(background) > 0.5, qPrintable(background.name()));
      }

      // Each part, how far it stands out, and from what.
      QStringList looked;
      bool enough = true;
      const auto look_at = [&](const QString& what, const QRect& area, double wanted) {
        const Look look = LookAt(image, area);
        enough = enough && look.contrast >= wanted;
        looked << QStringLiteral("%1 %2:1 on %3")
                      .arg(what)
                      .arg(look.contrast, 0, 'f', 1)
                      .arg(look.background.name());
      };
      for (const char* name : {"playPause", "stop", "previous", "next", "mute", "continuous"}) {
        auto* button = window_->findChild<QToolButton*>(QString::fromLatin1(name));
        QVERIFY(button != nullptr && button->isEnabled());
        look_at(QString::fromLatin1(name),
                QRect(button->mapTo(window_.get(), QPoint(0, 0)), button->size()), kDiscernible);
      }
      // The mark stands at the start of the playing row's name, before the text.
      const QRect cell = list_->visualRect(list_->model()->index(1, 1));
      const QPoint cell_at = list_->viewport()->mapTo(window_.get(), cell.topLeft());
      look_at(QStringLiteral("mark"), QRect(cell_at, QSize(20, cell.height())), kDiscernible);
      auto* description = window_->findChild<QLabel*>(QStringLiteral("标签2"));
      look_at(QStringLiteral("description"),
              QRect(description->mapTo(window_.get(), QPoint(0, 0)), description->size()),
              kReadable);
      QVERIFY2(enough, qPrintable(looked.join(QStringLiteral("; "))));
    }
  }

  ClipServer server_;
  std::unique_ptr<StandInPortal> portal_;
  std::unique_ptr<DesktopColours> colours_;
  std::unique_ptr<TestWorkers> workers_;
  std::unique_ptr<MainWindow> window_;
  QTreeView* list_ = nullptr;
};

QZ_MEDIA_TEST_MAIN(ColoursWindowTest)
#include "colours_window_test.moc"
