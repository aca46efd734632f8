// Reading the settings portal over the session bus, and turning its answers into a light or dark theme.
#include "mirelo/ui/kit/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace mirelo::ui {
namespace {

// Long enough for a live portal, short enough that a missing one never delays the window.
constexpr int portalTimeoutMs = 250;

std::optional<QVariant> readSetting(const QString& space, const QString& key) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << space << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    // "Read" wraps the value in two variants; unwrap however many there are.
    QVariant value = reply.arguments().front();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<std::uint32_t> readNumber(const QString& space, const QString& key) {
    const auto value = readSetting(space, key);
    if (!value) return std::nullopt;
    bool ok = false;
    const uint number = value->toUInt(&ok);
    if (!ok) return std::nullopt;
    return number;
}

}  // namespace

std::optional<ColorScheme> colorSchemeFromPortal(std::uint32_t value) {
    switch (value) {
    case 0: return ColorScheme::noPreference;
    case 1: return ColorScheme::preferDark;
    case 2: return ColorScheme::preferLight;
    default: return std::nullopt;
    }
}

DesktopAppearance DesktopAppearance::read() {
    DesktopAppearance desktop;
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    if (const auto scheme = readNumber(appearance, QStringLiteral("color-scheme")))
        desktop.colorScheme = colorSchemeFromPortal(*scheme);
    // A desktop without a portal answers nothing here; ask no further than needed.
    if (!desktop.colorScheme) return desktop;
    desktop.reducedMotion = readNumber(appearance, QStringLiteral("reduced-motion"));
    if (!desktop.reducedMotion) {
        if (const auto value = readSetting(QStringLiteral("org.gnome.desktop.interface"),
                                           QStringLiteral("enable-animations"));
            value && value->userType() == QMetaType::Bool)
            desktop.enableAnimations = value->toBool();
    }
    return desktop;
}

bool DesktopAppearance::reduceMotion() const {
    if (reducedMotion) return *reducedMotion == 1;
    if (enableAnimations) return !*enableAnimations;
    return false;
}

bool resolvesDark(app::AppearanceMode mode, const DesktopAppearance& desktop, const QPalette& desktopPalette) {
    switch (mode) {
    case app::AppearanceMode::light: return false;
    case app::AppearanceMode::dark: return true;
    case app::AppearanceMode::system: break;
    }
    if (desktop.colorScheme == ColorScheme::preferDark) return true;
    if (desktop.colorScheme == ColorScheme::preferLight) return false;
    return desktopPalette.color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace mirelo::ui
