/*
 * Answers the D-Bus calls a program makes to hold off suspending, in the shape of three desktop
 * services, and keeps what each one granted. A call arrives at an adaptor, a child of its service
 * object, whose slot passes the arguments on to NewRequest, Take or Give, and these edit the
 * service's `held` and `taken`. A portal hold ends another way: by Close on its request path,
 * which a virtual object catches. The constructors make the adaptors, so they exist before
 * Publish() exports the object and claims the service name.
 */
#include "stand_in_desktop.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariantMap>

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequests = QStringLiteral("/org/freedesktop/portal/desktop/request");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourScheme = QStringLiteral("color-scheme");

}  // namespace

// QtDBus exports an adaptor's public slots under the interface named in Q_CLASSINFO, so slot names
// and parameter types are the wire signature: change one and callers no longer find the method.
class PortalInhibitAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

 public:
  explicit PortalInhibitAdaptor(StandInPortal* portal)
      : QDBusAbstractAdaptor(portal), portal_(portal) {}

 public slots:
  // The reason travels in the options map; without that key it is recorded as an empty string. The
  // path returned is also the key in `held`, which Close must name.
  QDBusObjectPath Inhibit(const QString&, uint flags, const QVariantMap& options) {
    return QDBusObjectPath(
        portal_->NewRequest(options.value(QStringLiteral("reason")).toString(), flags));
  }

 private:
  StandInPortal* portal_;
};

class PortalSettingsAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  explicit PortalSettingsAdaptor(StandInPortal* portal)
      : QDBusAbstractAdaptor(portal), portal_(portal) {}

  void Announce(uint scheme) {
    emit SettingChanged(kAppearance, kColourScheme, QDBusVariant(scheme));
  }

 public slots:
  // Counts a read before looking at the key, so reads of other settings count too. Those get an
  // unsigned 0, not a D-Bus error.
  QDBusVariant ReadOne(const QString& name_space, const QString& key) {
    ++portal_->reads;
    if (name_space != kAppearance || key != kColourScheme) return QDBusVariant(uint{0});
    return QDBusVariant(portal_->ColourScheme());
  }

 signals:
  void SettingChanged(const QString& name_space, const QString& key, const QDBusVariant& value);

 private:
  StandInPortal* portal_;
};

// Every request object the portal hands out, under one path: Close ends its inhibition.
class PortalRequests : public QDBusVirtualObject {
 public:
  explicit PortalRequests(StandInPortal* portal) : QDBusVirtualObject(portal), portal_(portal) {}

  QString introspect(const QString&) const override { return {}; }
  // False tells QtDBus that the message was not handled here. After true the reply is this
  // method's own duty, as no slot returns a value for QtDBus to send.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != QStringLiteral("org.freedesktop.portal.Request") ||
        message.member() != QStringLiteral("Close")) {
      return false;
    }
    // Let go before the reply leaves, so a caller that has its answer finds the hold gone. An
    // unknown path removes nothing and is still answered.
    portal_->Close(message.path());
    connection.send(message.createReply());
    return true;
  }

 private:
  StandInPortal* portal_;
};

class GnomeSessionAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

 public:
  explicit GnomeSessionAdaptor(StandInGnomeSession* session)
      : QDBusAbstractAdaptor(session), session_(session) {}

 public slots:
  uint Inhibit(const QString&, uint, const QString& reason, uint flags) {
    return session_->Take(reason, flags);
  }
  void Uninhibit(uint cookie) { session_->Give(cookie); }

 private:
  StandInGnomeSession* session_;
};

class PowerManagementAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PowerManagement.Inhibit")

 public:
  explicit PowerManagementAdaptor(StandInPowerManagement* power)
      : QDBusAbstractAdaptor(power), power_(power) {}

 public slots:
  uint Inhibit(const QString&, const QString& reason) { return power_->Take(reason); }
  void UnInhibit(uint cookie) { power_->Give(cookie); }

 private:
  StandInPowerManagement* power_;
};

// Qt returns the existing connection for a name already in use, so each service passes its own.
// bus_ is declared before connection_name_ and initialised first, hence from the parameter, not
// the member.
StandInService::StandInService(const QString& connection_name)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name)),
      connection_name_(connection_name) {}

// A call the bus delivered but the event loop has not yet run holds the connection: it goes
// first, while the connection is still there, and nothing new arrives once the object is off the
// bus.
StandInService::~StandInService() {
  // Empty when Publish() never got the object onto the bus.
  if (!path_.isEmpty()) bus_.unregisterObject(path_);
  QCoreApplication::removePostedEvents(this);
  QDBusConnection::disconnectFromBus(connection_name_);
}

// The object goes up before the name, so whoever sees the service appear can call it at once. If
// only the name is refused, path_ is already set and the destructor still takes the object down.
bool StandInService::Publish(const QString& service, const QString& path) {
  if (!bus_.isConnected() || !bus_.registerObject(path, this, QDBusConnection::ExportAdaptors)) {
    return false;
  }
  path_ = path;
  return bus_.registerService(service);
}

StandInPortal::StandInPortal(bool inhibit, uint colour_scheme)
    : StandInService(QStringLiteral("stand-in-portal")),
      inhibit_(inhibit),
      colour_scheme_(colour_scheme) {
  // Owned by this object as its child, which is also how ExportAdaptors finds it.
  if (inhibit_) new PortalInhibitAdaptor(this);
  new PortalSettingsAdaptor(this);
}

bool StandInPortal::Publish() {
  // The request paths come first: should they fail, && stops before the service name is claimed.
  // SubPath sends calls for any path below kRequests to the one object.
  return bus_.registerVirtualObject(kRequests, new PortalRequests(this),
                                    QDBusConnection::SubPath) &&
         StandInService::Publish(QStringLiteral("org.freedesktop.portal.Desktop"), kPortalPath);
}

void StandInPortal::SetColourScheme(uint scheme) {
  colour_scheme_ = scheme;
  // The new value is stored by now, so a listener that reads back on the signal gets it. The
  // signal goes out even when the scheme is the same as before.
  findChild<PortalSettingsAdaptor*>()->Announce(scheme);
}

// The first path ends in /request/caller/t1, the next in t2. The counter never goes back, so a
// second Close of t1 cannot end a later hold.
QString StandInPortal::NewRequest(const QString& reason, uint flags) {
  const QString path = kRequests + QStringLiteral("/caller/t%1").arg(++requests_);
  held.insert(path, {reason, flags});
  ++taken;
  return path;
}

StandInGnomeSession::StandInGnomeSession()
    : StandInService(QStringLiteral("stand-in-gnome-session")) {
  new GnomeSessionAdaptor(this);
}

bool StandInGnomeSession::Publish() {
  return StandInService::Publish(QStringLiteral("org.gnome.SessionManager"),
                                 QStringLiteral("/org/gnome/SessionManager"));
}

// The running count serves as the cookie: 1, then 2, even if 1 was given back in between.
uint StandInGnomeSession::Take(const QString& reason, uint flags) {
  const uint cookie = static_cast<uint>(++taken);
  held.insert(QString::number(cookie), {reason, flags});
  return cookie;
}

StandInPowerManagement::StandInPowerManagement()
    : StandInService(QStringLiteral("stand-in-power-management")) {
  new PowerManagementAdaptor(this);
}

bool StandInPowerManagement::Publish() {
  return StandInService::Publish(QStringLiteral("org.freedesktop.PowerManagement"),
                                 QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"));
}

// Cookies count from 1 here as well, apart from the session manager's own.
uint StandInPowerManagement::Take(const QString& reason) {
  const uint cookie = static_cast<uint>(++taken);
  held.insert(QString::number(cookie), {reason, 0});
  return cookie;
}

#include "stand_in_desktop.moc"
