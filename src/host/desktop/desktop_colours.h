#pragma once
// The program's colours follow the desktop's scheme: as xdg-desktop-portal's Settings say it
// (org.freedesktop.appearance color-scheme), read at start and followed as it changes, or where
// the portal has no preference, as Qt's own hint says it (from Qt 6.5; Qt 6.4 has none). The
// platform's palette stays where it already fits the scheme; where the desktop is dark and the
// platform gives only a light palette, the program's own dark one takes its place.
//
// UI thread only.

#include <QDBusVariant>  // complete for the slot's signature, which the bus matches signals by
#include <QObject>
#include <QPalette>

class QDBusPendingCallWatcher;
class QString;

class DesktopColours : public QObject {
  Q_OBJECT

 public:
  // Reads the portal (the answer comes on the UI thread) and follows it from now on.
  explicit DesktopColours(QObject* parent = nullptr);

  bool IsDark() const { return dark_; }

 signals:
  void SchemeChanged(bool dark);

 private slots:
  void OnSettingChanged(const QString& name_space, const QString& key, const QDBusVariant& value);

 private:
  void Read(const QString& method);
  void Answered(QDBusPendingCallWatcher* call, const QString& method);
  void Apply();

  uint portal_scheme_ = 0;  // 0: no preference (or no portal), 1: dark, 2: light
  bool dark_ = false;
  bool own_palette_ = false;  // the program's dark palette is the application's
};

// The program's own dark palette, for a platform that gives none.
QPalette DarkPalette();

// Whether `palette` draws light on dark.
bool IsDarkPalette(const QPalette& palette);
