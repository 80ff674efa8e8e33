/*
 * Works out one dark-or-light answer from two sources and makes the application's palette fit it.
 * The constructor subscribes to the portal's change signal, sends an asynchronous read and applies
 * once without waiting. The read's answer and later signals both store a scheme in portal_scheme_
 * and then call Apply, which is where the palette is swapped and SchemeChanged emitted.
 */
#include "host/desktop/desktop_colours.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QStyleHints>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColourScheme = QStringLiteral("color-scheme");

constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;

// The deprecated Read wraps the value in a second variant.
uint SchemeOf(QVariant value) {
  // ReadOne's value holds the number directly and takes no turn here; Read's holds one more
  // QDBusVariant and takes one.
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  bool ok = false;
  const uint scheme = value.toUInt(&ok);
  // A value that is no number, or one above 2, counts as no preference: 3 gives 0.
  return ok && scheme <= kPrefersLight ? scheme : 0;
}

}  // namespace

DesktopColours::DesktopColours(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    // Subscribed before the read is sent, so a change made while the answer is under way still
    // arrives as a signal.
    bus.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
    Read(QStringLiteral("ReadOne"));
  }
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this,
          &DesktopColours::Apply);
#endif
  // Nobody can be connected to SchemeChanged yet, so the creator has to take the starting state
  // from IsDark.
  Apply();
}

void DesktopColours::Read(const QString& method) {
  QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, method);
  call << kAppearance << kColourScheme;
  auto* answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(answer, &QDBusPendingCallWatcher::finished, this,
          [this, method](QDBusPendingCallWatcher* call) { Answered(call, method); });
}

void DesktopColours::Answered(QDBusPendingCallWatcher* call, const QString& method) {
  // Deferred because the watcher is still emitting finished; it also stays valid for the reply
  // taken from it below.
  call->deleteLater();
  const QDBusPendingReply<QDBusVariant> reply = *call;
  if (reply.isError()) {
    // Portals before version 2 of Settings have Read alone.
    if (method == QStringLiteral("ReadOne") && reply.error().type() == QDBusError::UnknownMethod) {
      // Happens once at most: the second call carries "Read", which fails the test above.
      Read(QStringLiteral("Read"));
    }
    // After any other error portal_scheme_ keeps its value.
    return;
  }
  portal_scheme_ = SchemeOf(reply.value().variant());
  Apply();
}

void DesktopColours::OnSettingChanged(const QString& name_space, const QString& key,
                                      const QDBusVariant& value) {
  if (name_space != kAppearance || key != kColourScheme) return;
  portal_scheme_ = SchemeOf(value.variant());
  Apply();
}

void DesktopColours::Apply() {
  bool dark = portal_scheme_ == kPrefersDark;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  // Only 0 asks Qt; an explicit light (2) stays light even where Qt's hint says dark.
  if (portal_scheme_ == 0) {
    dark = QGuiApplication::styleHints()->colorScheme() == Qt::ColorScheme::Dark;
  }
#endif
  // own_palette_ tells the program's dark palette from a dark one of the platform, so only the
  // former is taken back below.
  if (dark && !own_palette_ && !IsDarkPalette(QGuiApplication::palette())) {
    own_palette_ = true;
    QGuiApplication::setPalette(DarkPalette());
  } else if (!dark && own_palette_) {
    own_palette_ = false;
    // An empty palette gives the platform's back, which goes on following the platform.
    QGuiApplication::setPalette(QPalette());
  }
  // dark_ is stored before the signal goes out, so a slot that calls IsDark sees the new value.
  if (std::exchange(dark_, dark) != dark) emit SchemeChanged(dark);
}

QPalette DarkPalette() {
  QPalette palette;
  const QColor text(0xe8, 0xe8, 0xe8);
  const QColor dimmed(0x80, 0x80, 0x80);
  for (const auto& [role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
           {QPalette::Window, QColor(0x2d, 0x2d, 0x2d)},
           {QPalette::WindowText, text},
           {QPalette::Base, QColor(0x1f, 0x1f, 0x1f)},
           {QPalette::AlternateBase, QColor(0x28, 0x28, 0x28)},
           {QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3a)},
           {QPalette::ToolTipText, text},
           {QPalette::PlaceholderText, QColor(0x8c, 0x8c, 0x8c)},
           {QPalette::Text, text},
           {QPalette::Button, QColor(0x38, 0x38, 0x38)},
           {QPalette::ButtonText, text},
           {QPalette::BrightText, QColor(0xff, 0x6b, 0x6b)},
           {QPalette::Light, QColor(0x50, 0x50, 0x50)},
           {QPalette::Midlight, QColor(0x43, 0x43, 0x43)},
           {QPalette::Mid, QColor(0x26, 0x26, 0x26)},
           {QPalette::Dark, QColor(0x1a, 0x1a, 0x1a)},
           {QPalette::Shadow, QColor(0x10, 0x10, 0x10)},
           {QPalette::Highlight, QColor(0x2f, 0x65, 0xb5)},
           {QPalette::HighlightedText, QColor(0xff, 0xff, 0xff)},
           {QPalette::Link, QColor(0x7a, 0xae, 0xfc)},
           {QPalette::LinkVisited, QColor(0xb4, 0x8e, 0xf5)},
       }) {
    palette.setColor(role, colour);
  }
  // Has to follow the loop above, whose setColor without a group writes the Disabled group too.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Disabled, role, dimmed);
  }
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x4a, 0x4a, 0x4a));
  return palette;
}

bool IsDarkPalette(const QPalette& palette) {
  // Compares the two instead of using a fixed threshold; for DarkPalette about 0.18 is below 0.91,
  // so it is dark. Equal lightness counts as light.
  return palette.color(QPalette::Window).lightnessF() <
         palette.color(QPalette::WindowText).lightnessF();
}
