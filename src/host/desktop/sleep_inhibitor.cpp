#include "host/desktop/sleep_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <utility>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kGnomeSession = QStringLiteral("org.gnome.SessionManager");
const QString kGnomeSessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString kPowerManagement = QStringLiteral("org.freedesktop.PowerManagement");
const QString kPowerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString kPowerManagementInhibit = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

// The portal's and GNOME's flag for suspending; idling (8) is left alone, so the screen blanks.
constexpr uint kSuspend = 4;
// A desktop that takes longer is taken for one that does not answer: the next way is asked.
constexpr int kAnswerMs = 5000;

}  // namespace

SleepInhibitor::SleepInhibitor(QString application, QObject* parent)
    : QObject(parent), application_(std::move(application)) {
  update_.setSingleShot(true);
  update_.setInterval(0);
  connect(&update_, &QTimer::timeout, this, &SleepInhibitor::Update);
}

SleepInhibitor::~SleepInhibitor() {
  ReleaseNow();
}

void SleepInhibitor::Hold(const QString& reason) {
  if (reason == wanted_) return;
  wanted_ = reason;
  update_.start();
}

void SleepInhibitor::ReleaseNow() {
  wanted_.clear();
  update_.stop();
  Update();
}

void SleepInhibitor::Update() {
  if (asking_) return;  // the answer decides
  if (wanted_.isEmpty()) {
    refused_.clear();
    if (held_) {
      Release(*std::exchange(held_, std::nullopt));
      emit HeldChanged(false);
    }
    return;
  }
  if ((!held_ || held_->reason != wanted_) && wanted_ != refused_) Take(first_, wanted_);
}

void SleepInhibitor::Take(Way way, const QString& reason) {
  QDBusMessage call;
  switch (way) {
    case Way::Portal:
      call = QDBusMessage::createMethodCall(kPortal, kPortalPath,
                                            QStringLiteral("org.freedesktop.portal.Inhibit"),
                                            QStringLiteral("Inhibit"));
      // No window to name: an X11 or Wayland handle would only let the desktop point at it.
      call << QString() << kSuspend << QVariantMap{{QStringLiteral("reason"), reason}};
      break;
    case Way::GnomeSession:
      call = QDBusMessage::createMethodCall(kGnomeSession, kGnomeSessionPath, kGnomeSession,
                                            QStringLiteral("Inhibit"));
      call << application_ << uint{0} << reason << kSuspend;
      break;
    case Way::PowerManagement:
      call = QDBusMessage::createMethodCall(kPowerManagement, kPowerManagementPath,
                                            kPowerManagementInhibit, QStringLiteral("Inhibit"));
      call << application_ << reason;
      break;
  }
  asking_ = true;
  auto* answer =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kAnswerMs), this);
  connect(answer, &QDBusPendingCallWatcher::finished, this,
          [this, way, reason](QDBusPendingCallWatcher* call) { Taken(call, way, reason); });
}

void SleepInhibitor::Taken(QDBusPendingCallWatcher* call, Way way, const QString& reason) {
  call->deleteLater();
  asking_ = false;
  std::optional<Held> taken;
  if (way == Way::Portal) {
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    if (!reply.isError()) {
      taken = Held{.way = way, .request = reply.value().path(), .cookie = 0, .reason = reason};
    }
  } else {
    const QDBusPendingReply<uint> reply = *call;
    if (!reply.isError()) {
      taken = Held{.way = way, .request = {}, .cookie = reply.value(), .reason = reason};
    }
  }
  if (!taken) {
    if (way != Way::PowerManagement) {
      Take(static_cast<Way>(static_cast<int>(way) + 1), reason);
      return;
    }
    refused_ = reason;
    first_ = Way::Portal;  // a desktop started later may answer the first way
    Update();
    return;
  }
  first_ = way;
  // The old hold goes only once the new one stands, so that the machine is never let go between.
  const bool was_held = held_.has_value();
  if (held_) Release(*held_);
  held_ = std::move(taken);
  if (!was_held) emit HeldChanged(true);
  Update();  // what is wanted may have changed while the desktop answered
}

// Nothing waits for the answer, nor can it go wrong in a way the program could mend.
void SleepInhibitor::Release(const Held& held) {
  QDBusMessage call;
  switch (held.way) {
    case Way::Portal:
      call = QDBusMessage::createMethodCall(kPortal, held.request,
                                            QStringLiteral("org.freedesktop.portal.Request"),
                                            QStringLiteral("Close"));
      break;
    case Way::GnomeSession:
      call = QDBusMessage::createMethodCall(kGnomeSession, kGnomeSessionPath, kGnomeSession,
                                            QStringLiteral("Uninhibit"));
      call << held.cookie;
      break;
    case Way::PowerManagement:
      call = QDBusMessage::createMethodCall(kPowerManagement, kPowerManagementPath,
                                            kPowerManagementInhibit, QStringLiteral("UnInhibit"));
      call << held.cookie;
      break;
  }
  call.setAutoStartService(false);
  QDBusConnection::sessionBus().send(call);
}
