#pragma once
// Keeps the machine from suspending while asked to, through the desktop: xdg-desktop-portal's
// Inhibit, or where no portal answers, the session's own inhibitor, as Elisa falls back to it:
// GNOME's session manager, then the freedesktop power management that KDE and Xfce serve. Only
// suspending is held off; the screen may still blank and lock.
//
// Every call to the bus is asynchronous; the desktop's answer comes on the UI thread.
//
// UI thread only.

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

class QDBusPendingCallWatcher;

class SleepInhibitor : public QObject {
  Q_OBJECT

 public:
  // `application` names the program to the session's inhibitors (the portal knows it already).
  explicit SleepInhibitor(QString application, QObject* parent = nullptr);
  ~SleepInhibitor() override;  // lets the machine suspend again

  // Asks that the machine not suspend, for `reason`, which the desktop may show the user; an
  // empty reason lets it suspend again. Several changes within one turn of the event loop make
  // one request, so a list going from one song to the next asks nothing anew but the reason.
  void Hold(const QString& reason);
  // Lets it suspend again at once, for a program about to end that runs no more turns. A request
  // still on its way is left to the program's end, on which the desktop lets go of what it holds
  // for it.
  void ReleaseNow();

  // Held as the desktop answered.
  bool IsHeld() const { return held_.has_value(); }

 signals:
  void HeldChanged(bool held);

 private:
  // The ways to ask, in the order they are tried.
  enum class Way { Portal, GnomeSession, PowerManagement };
  struct Held {
    Way way;
    QString request;  // the portal's request object, which Close ends
    uint cookie = 0;  // the session inhibitors' ticket
    QString reason;
  };

  void Update();
  void Take(Way way, const QString& reason);
  void Taken(QDBusPendingCallWatcher* call, Way way, const QString& reason);
  void Release(const Held& held);

  QString application_;
  QString wanted_;
  std::optional<Held> held_;
  bool asking_ = false;      // a request is on its way
  Way first_ = Way::Portal;  // the way that answered last
  // No way answered for this reason: not asked again until another is wanted.
  QString refused_;
  QTimer update_;
};
