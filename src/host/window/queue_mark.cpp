/*
 * Draws a queue place as a number on a rounded badge through an icon engine, so nothing is
 * rendered until the icon is painted and each size is drawn afresh. The two ways Qt asks for the
 * icon, painting in place and fetching a pixmap, end in the same drawing code. An engine holds
 * only its number, so a copy needs nothing else.
 */
#include "host/window/queue_mark.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

class QueuePlaceEngine : public QIconEngine {
 public:
  explicit QueuePlaceEngine(int place) : place_(place) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // Drawn when painted, so that a palette changed since (a dark desktop) is the one used.
    const QPalette palette = QGuiApplication::palette();
    const QPalette::ColorGroup group =
        mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
    // On a selected row the badge would vanish into the highlight: it turns the other way round.
    const bool selected = mode == QIcon::Selected;
    const QColor badge =
        palette.color(group, selected ? QPalette::HighlightedText : QPalette::Highlight);
    const QColor digits =
        palette.color(group, selected ? QPalette::Highlight : QPalette::HighlightedText);
    const QString text = QString::number(place_);
    const qreal side = qMin(rect.width(), rect.height());
    // The largest square that fits, centred: a rect 20 wide and 16 high gives a side of 16, set 2
    // in from the left.
    const QRectF box(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2,
                     side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(badge);
    painter->drawRoundedRect(box, side / 4, side / 4);
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // At a side of 16, one digit gets 12 pixels and longer text 10. The floor of 1 is there
    // because a font's pixel size must be above zero.
    font.setPixelSize(qMax(1, qRound(side * (text.size() > 1 ? 0.6 : 0.75))));
    // Three digits and more are narrowed until they fit.
    const qreal width = QFontMetricsF(font).horizontalAdvance(text);
    if (width > side * 0.9) {
      // Scaled by the room over the width: at a side of 16, text 18 wide in a 10 pixel font comes
      // down to 8.
      font.setPixelSize(qMax(1, qRound(font.pixelSize() * side * 0.9 / width)));
    }
    painter->setFont(font);
    painter->setPen(digits);
    painter->drawText(box, Qt::AlignCenter, text);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the corners outside the badge are not painted over.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    painter.end();
    return QPixmap::fromImage(image);
  }

  QIconEngine* clone() const override { return new QueuePlaceEngine(place_); }
  QString key() const override { return QStringLiteral("qzmusic-queue-place"); }

 private:
  int place_;
};

}  // namespace

QIcon QueuePlaceIcon(int place) {
  // The QIcon takes ownership of the engine.
  return QIcon(new QueuePlaceEngine(place));
}
