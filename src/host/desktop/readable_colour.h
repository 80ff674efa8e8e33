#pragma once
// A colour of the program's own kept readable on whatever background the desktop's scheme gives.

#include <QColor>
#include <QPalette>

class QWidget;

// `colour` for `widget`'s `role`, as it is where it stands out from the window's background as
// text must (a contrast of 4.5:1), and otherwise moved toward white on a dark background or black
// on a light one, keeping its hue, until it does; again whenever the application's palette
// changes.
void KeepReadable(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// `colour`, or the nearest form of it that reads as text on `background`.
QColor ReadableOn(const QColor& colour, const QColor& background);

// Relative luminance and the contrast between two colours, as WCAG defines them.
double Luminance(const QColor& colour);
double Contrast(const QColor& one, const QColor& other);
