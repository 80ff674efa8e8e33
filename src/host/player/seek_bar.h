#pragma once
// The player's seek bar: a slider that, as the song moves it on, repaints only where its handle
// was and now is, and nothing when the handle stays on its pixel. The bar moves a few times a
// second for as long as a song plays, and each repaint is painted, copied and sent to the
// display server: most of what a shown window costs while it plays.

#include <QRect>
#include <QSlider>

class SeekBar : public QSlider {
  Q_OBJECT

 public:
  explicit SeekBar(QWidget* parent = nullptr);

  // How many pixels the handle moves over from the start to the end: each is one step of the
  // bar that shows.
  int HandleTravel() const;

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect HandleRect() const;
  QRect HandleRectAt(int position) const;

  QRect shown_handle_;  // where the handle stood when the bar was last painted
  // HandleTravel() is asked at every step; it changes only with what it was worked out for.
  struct Travel {
    QSize size;
    const QStyle* style = nullptr;
    int minimum = 0;
    int maximum = 0;
    int pixels = 0;
  };
  mutable Travel travel_;
};
