#pragma once
// Stand-ins for what a desktop serves on its session bus, each on a connection of its own, so
// that the program's calls go through the bus daemon as they would to the real ones: the portal
// (its Inhibit and Settings interfaces), GNOME's session manager and the freedesktop power
// management. Each records the inhibitions it holds. They answer on the thread that runs the
// event loop: a test waits for them with the loop running.

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>

struct Inhibition {
  QString reason;
  uint flags = 0;  // as the portal's and GNOME's flags; the power management has none
};

// What one stand-in holds: by request path or cookie.
class StandInService : public QObject {
  Q_OBJECT

 public:
  QMap<QString, Inhibition> held;
  int taken = 0;  // every inhibition ever granted

  bool Holds() const { return !held.isEmpty(); }
  Inhibition Only() const { return held.size() == 1 ? held.first() : Inhibition{}; }

 protected:
  explicit StandInService(const QString& connection_name);
  ~StandInService() override;
  bool Publish(const QString& service, const QString& path);

  QDBusConnection bus_;
  QString connection_name_;
  QString path_;  // where Publish() put it
};

// org.freedesktop.portal.Desktop. Without `inhibit` it serves Settings alone, as a portal whose
// backends offer no inhibitor does.
class StandInPortal : public StandInService {
  Q_OBJECT

 public:
  // color-scheme as the portal says it: 0 no preference, 1 dark, 2 light.
  explicit StandInPortal(bool inhibit = true, uint colour_scheme = 0);
  bool Publish();

  // The desktop's scheme changes: SettingChanged goes out.
  void SetColourScheme(uint scheme);
  uint ColourScheme() const { return colour_scheme_; }
  int reads = 0;  // ReadOne and Read calls

  // The request objects the inhibitions return, whose Close ends them.
  QString NewRequest(const QString& reason, uint flags);
  void Close(const QString& path) { held.remove(path); }

 private:
  bool inhibit_;
  uint colour_scheme_;
  int requests_ = 0;
};

// org.gnome.SessionManager.
class StandInGnomeSession : public StandInService {
  Q_OBJECT

 public:
  StandInGnomeSession();
  bool Publish();
  uint Take(const QString& reason, uint flags);
  void Give(uint cookie) { held.remove(QString::number(cookie)); }
};

// org.freedesktop.PowerManagement.
class StandInPowerManagement : public StandInService {
  Q_OBJECT

 public:
  StandInPowerManagement();
  bool Publish();
  uint Take(const QString& reason);
  void Give(uint cookie) { held.remove(QString::number(cookie)); }
};
