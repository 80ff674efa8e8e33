/*
 * Turns a MediaGlyph into a QIcon whose engine paints vector shapes on demand. A paint picks the
 * colour from the palette, maps a 16-unit grid onto a centred square and lets DrawGlyph work in
 * grid units; a pixmap request goes through the same paint onto a transparent image. The drawing
 * functions share the painter's pen and brush, so what a shape looks like depends on the settings
 * left by the step before it.
 */
#include "host/player/media_glyphs.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QRectF>

namespace {

// A loop round the middle, its arrows going right along the top and left along the bottom.
void DrawLoop(QPainter& painter, const QColor& color) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
  painter.drawRoundedRect(QRectF(2, 4, 12, 8), 2.5, 2.5);
  // These two settings also outlast the call: RepeatSong fills its 1 with them.
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  // Towards the corners, to leave the middle free.
  painter.drawPolygon(QPolygonF{{9.5, 1.5}, {12.5, 4}, {9.5, 6.5}});
  painter.drawPolygon(QPolygonF{{6.5, 9.5}, {3.5, 12}, {6.5, 14.5}});
}

// Shapes on a 16-unit grid, scaled to the rectangle asked for.
void DrawGlyph(QPainter& painter, MediaGlyph glyph, const QColor& color) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  const QPolygonF speaker{{2, 6}, {5, 6}, {9, 2.5}, {9, 13.5}, {5, 10}, {2, 10}};
  // There is no default case, so a value without a case of its own paints nothing.
  switch (glyph) {
    case MediaGlyph::Play:
      painter.drawPolygon(QPolygonF{{4, 2.5}, {13.5, 8}, {4, 13.5}});
      break;
    case MediaGlyph::Pause:
      painter.drawRect(QRectF(3.5, 2.5, 3.5, 11));
      painter.drawRect(QRectF(9, 2.5, 3.5, 11));
      break;
    case MediaGlyph::Stop:
      painter.drawRect(QRectF(3, 3, 10, 10));
      break;
    case MediaGlyph::Volume: {
      painter.drawPolygon(speaker);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap));
      // Qt counts angles in sixteenths of a degree from three o'clock, anticlockwise: this starts
      // at -50 degrees and sweeps 100, to +50, so the wave opens to the right.
      painter.drawArc(QRectF(7, 5, 5, 6), -50 * 16, 100 * 16);
      painter.drawArc(QRectF(6, 2.5, 9, 11), -50 * 16, 100 * 16);
      break;
    }
    case MediaGlyph::VolumeMuted:
      painter.drawPolygon(speaker);
      // Set only after the speaker is drawn, which would otherwise get an outline and look fatter
      // than in Volume.
      painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(QPointF(11, 6), QPointF(15, 10));
      painter.drawLine(QPointF(15, 6), QPointF(11, 10));
      break;
    case MediaGlyph::Previous:
      painter.drawRect(QRectF(2.5, 3, 2, 10));
      painter.drawPolygon(QPolygonF{{13.5, 3}, {5, 8}, {13.5, 13}});
      break;
    case MediaGlyph::Next:
      painter.drawRect(QRectF(11.5, 3, 2, 10));
      painter.drawPolygon(QPolygonF{{2.5, 3}, {11, 8}, {2.5, 13}});
      break;
    case MediaGlyph::PlayOn: {  // two arrows chasing each other round: one song after another
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
      // From 20 to 180 degrees, then from 200 to 360. Each arc starts at the base of an arrowhead,
      // this one near (13.2, 6.5).
      painter.drawArc(QRectF(2.5, 3.5, 11, 9), 20 * 16, 160 * 16);
      painter.drawArc(QRectF(2.5, 3.5, 11, 9), 200 * 16, 160 * 16);
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawPolygon(QPolygonF{{11, 6.5}, {15, 6.5}, {13, 9.5}});
      painter.drawPolygon(QPolygonF{{5, 9.5}, {1, 9.5}, {3, 6.5}});
      break;
    }
    case MediaGlyph::PlayOnce:  // on to the end of the one song, and no further
      painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
      // Ends at 8, half a unit inside the head that starts at 7.5, so no gap shows between them.
      painter.drawLine(QPointF(2, 8), QPointF(8, 8));
      painter.setPen(Qt::NoPen);
      painter.drawPolygon(QPolygonF{{7.5, 4}, {12, 8}, {7.5, 12}});
      painter.drawRect(QRectF(12.5, 3.5, 2, 9));
      break;
    case MediaGlyph::RepeatList:
      DrawLoop(painter, color);
      break;
    case MediaGlyph::RepeatSong:  // the loop round a 1
      DrawLoop(painter, color);
      painter.drawRect(QRectF(7.6, 5.8, 1.5, 4.4));
      painter.drawPolygon(QPolygonF{{9.1, 5.8}, {6.4, 7.3}, {7.6, 8}});
      break;
    case MediaGlyph::Shuffle: {  // two ways crossing
      // With a brush set, drawPath would also fill the area between each curve and its chord.
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
      QPainterPath down({2, 4.5});
      // Each control point keeps the height of its end, so the curve leaves and arrives level, in
      // line with its arrowhead.
      down.cubicTo({7, 4.5}, {7, 11.5}, {11, 11.5});
      QPainterPath up({2, 11.5});
      up.cubicTo({7, 11.5}, {7, 4.5}, {11, 4.5});
      painter.drawPath(down);
      painter.drawPath(up);
      painter.setPen(Qt::NoPen);
      painter.setBrush(color);
      painter.drawPolygon(QPolygonF{{11, 2}, {14.5, 4.5}, {11, 7}});
      painter.drawPolygon(QPolygonF{{11, 9}, {14.5, 11.5}, {11, 14}});
      break;
    }
  }
}

class MediaGlyphEngine : public QIconEngine {
 public:
  explicit MediaGlyphEngine(MediaGlyph glyph) : glyph_(glyph) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // Read at each paint, so that the glyphs follow the palette as the desktop's scheme changes;
    // on a selected row (the playing mark) in the selection's own text colour.
    const QPalette palette = QGuiApplication::palette();
    // Normal and Active share the last branch. Naming the colour group keeps the choice
    // independent of whether the window is active.
    const QColor color =
        mode == QIcon::Disabled   ? palette.color(QPalette::Disabled, QPalette::ButtonText)
        : mode == QIcon::Selected ? palette.color(QPalette::Active, QPalette::HighlightedText)
                                  : palette.color(QPalette::Active, QPalette::ButtonText);
    // A real number, so that side / 16 keeps its fraction: 24 gives a scale of 1.5, not 1.
    const qreal side = qMin(rect.width(), rect.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Before the scaling, so the offset is in the rectangle's own units: 40 by 24 gives a side of
    // 24 and moves 8 right, 0 down.
    painter->translate(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2);
    painter->scale(side / 16, side / 16);
    DrawGlyph(*painter, glyph_, color);
    painter->restore();
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, and the glyph covers only some of them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    painter.end();
    return QPixmap::fromImage(image);
  }

  QIconEngine* clone() const override { return new MediaGlyphEngine(glyph_); }
  // The same for every glyph, so it cannot tell two icons apart.
  QString key() const override { return QStringLiteral("qzmusic-media-glyph"); }

 private:
  MediaGlyph glyph_;
};

}  // namespace

QIcon MediaGlyphIcon(MediaGlyph glyph) {
  // The QIcon takes ownership of the engine.
  return QIcon(new MediaGlyphEngine(glyph));
}
