// Receives the settings portal's change signal on the session bus and hands each change on.
#pragma once

#include <functional>

#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace mirelo::ui {

class PortalListener : public QObject {
    Q_OBJECT
public:
    using Changed = std::function<void(const QString&, const QString&, const QVariant&)>;
    explicit PortalListener(Changed changed);

private slots:
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value);

private:
    Changed changed_;
};

}  // namespace mirelo::ui
