#include "host/player/seek_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <cstdlib>

namespace {

// Around the handle, what a style may draw of it beyond its rectangle (a shadow, a focus ring).
constexpr int kHandleReach = 3;

}  // namespace

SeekBar::SeekBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

QRect SeekBar::HandleRect() const {
  return HandleRectAt(sliderPosition());
}

QRect SeekBar::HandleRectAt(int position) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.sliderPosition = position;
  return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int SeekBar::HandleTravel() const {
  if (size() != travel_.size || style() != travel_.style || minimum() != travel_.minimum ||
      maximum() != travel_.maximum) {
    travel_ = {.size = size(),
               .style = style(),
               .minimum = minimum(),
               .maximum = maximum(),
               .pixels = std::abs(HandleRectAt(maximum()).x() - HandleRectAt(minimum()).x())};
  }
  return travel_.pixels;
}

void SeekBar::sliderChange(SliderChange change) {
  // Only a new value is known to change nothing but the handle and the groove beside it; a new
  // range or orientation, or a change of state, repaints the whole bar.
  if (change != SliderValueChange || shown_handle_.isNull() || isSliderDown()) {
    QSlider::sliderChange(change);
    return;
  }
  const QRect handle = HandleRect();
  if (handle == shown_handle_) return;
  // The groove's fill up to the handle changes only between the two places.
  const QRect moved = shown_handle_.united(handle);
  // At once rather than at the next turn of the event loop: the step comes from a timer that
  // woke the loop for it, and a posted repaint would wake it a second time.
  repaint(moved.left() - kHandleReach, 0, moved.width() + 2 * kHandleReach, height());
}

void SeekBar::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  shown_handle_ = HandleRect();
}
