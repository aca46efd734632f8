// Subscribing to the portal's SettingChanged signal; without a session bus nothing is ever heard.
#include "PortalListener.h"

#include <QDBusConnection>

namespace mirelo::ui {

PortalListener::PortalListener(Changed changed) : changed_(std::move(changed)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void PortalListener::settingChanged(const QString& space, const QString& key, const QDBusVariant& value) {
    if (changed_) changed_(space, key, value.variant());
}

}  // namespace mirelo::ui
