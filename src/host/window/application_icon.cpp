#include "host/window/application_icon.h"

#include <QIconEngine>
#include <array>

namespace {

constexpr std::array<int, 4> kIconSizes{16, 32, 48, 64};

// The window icon, its files read on the first pixmap asked for rather than with the window:
// offscreen and on Wayland nothing asks at start-up. X11 asks as the window is made, and even
// there this costs a third less start-up than QIcon::fromTheme with the same files as fallback,
// which searches the icon themes first (122 M instructions against 184 M under Xvfb).
class ApplicationIconEngine : public QIconEngine {
 public:
  QIconEngine* clone() const override { return new ApplicationIconEngine; }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    // As the files would give: one pixmap of each size, normal and off.
    if (mode != QIcon::Normal || state != QIcon::Off) return {};
    QList<QSize> sizes;
    for (const int size : kIconSizes) sizes.append(QSize(size, size));
    return sizes;
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Loaded().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return Loaded().pixmap(size, mode, state);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    Loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
  }

 private:
  const QIcon& Loaded() {
    if (loaded_.isNull()) {
      for (const int size : kIconSizes) {
        loaded_.addFile(QStringLiteral(":/icons/qzmusic-%1.png").arg(size), QSize(size, size));
      }
    }
    return loaded_;
  }

  QIcon loaded_;
};

}  // namespace

QIcon ApplicationIcon() {
  return QIcon(new ApplicationIconEngine);
}
