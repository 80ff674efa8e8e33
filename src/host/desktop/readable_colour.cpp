/*
 * Shifts a colour toward white or black until it has enough contrast with the window background,
 * and repeats that whenever the palette changes. KeepReadable attaches a Readable to the widget as
 * its event filter; that object calls ReadableOn, which measures each candidate through Contrast
 * and Luminance.
 */
#include "host/desktop/readable_colour.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kTextContrast = 4.5;

class Readable : public QObject {
 public:
  Readable(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
      : QObject(widget), widget_(widget), role_(role), colour_(colour) {
    // Watching starts before the first Show, and being the widget's child ends the watch together
    // with the widget.
    widget->installEventFilter(this);
    Show();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The widget hears of the application's new palette either way, as Qt passes it on.
    if (event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::PaletteChange) {
      Show();
    }
    return false;
  }

 private:
  void Show() {
    const QColor shown = ReadableOn(colour_, QGuiApplication::palette().color(QPalette::Window));
    // setPalette below sends a PaletteChange back through eventFilter; this test ends that second
    // pass.
    if (widget_->palette().color(role_) == shown) return;  // and the palette change is its own
    // Only the one role is the widget's own: the rest go on following the application's.
    QPalette palette = widget_->palette();
    palette.setColor(role_, shown);
    widget_->setPalette(palette);
  }

  QWidget* widget_;
  QPalette::ColorRole role_;
  QColor colour_;
};

}  // namespace

QColor ReadableOn(const QColor& colour, const QColor& background) {
  // At luminance 0.18 black gives 0.23 / 0.05 = 4.6 and white 1.05 / 0.23 = 4.57, so whichever end
  // is chosen passes 4.5 by step 20.
  const QColor toward = Luminance(background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  QColor shown = colour;
  for (int step = 1; step <= 20 && Contrast(shown, background) < kTextContrast; ++step) {
    const double part = step / 20.0;
    // Blends from the original colour, so steps don't compound: at step 5 a channel of 0.4 heading
    // for white becomes 0.4 + 0.6 * 0.25 = 0.55.
    shown.setRgbF(static_cast<float>(colour.redF() + (toward.redF() - colour.redF()) * part),
                  static_cast<float>(colour.greenF() + (toward.greenF() - colour.greenF()) * part),
                  static_cast<float>(colour.blueF() + (toward.blueF() - colour.blueF()) * part));
  }
  return shown;
}

void KeepReadable(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  new Readable(widget, role, colour);  // a child of the widget
}

double Luminance(const QColor& colour) {
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
         0.0722 * linear(colour.blueF());
}

double Contrast(const QColor& one, const QColor& other) {
  const double first = Luminance(one);
  const double second = Luminance(other);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}
