// Builds the tray menu from its plan and keeps the tray icon shown while there is a tray.
#include "mirelo/ui/tray/TrayIcon.h"

#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>

#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {
namespace {

QIcon symbolIcon(std::string_view name, const QColor& color) {
    QIcon icon;
    for (const int size : {16, 22, 32, 48}) icon.addPixmap(Icons::installed().pixmap(name, size, color));
    return icon;
}

}  // namespace

TrayIcon::TrayIcon(TrayActions actions, TrayModel* model, std::function<std::string(std::string_view)> text,
                   QObject* parent)
    : QObject(parent),
      actions_(std::move(actions)),
      model_(model),
      text_(std::move(text)),
      menu_(std::make_unique<QMenu>()) {
    updateMenu();
    if (!trayAvailable()) return;
    icon_ = new QSystemTrayIcon(this);
    // Trays paint on light and dark panels alike; the desktop's text colour reads on its own panel.
    icon_->setIcon(symbolIcon("mirelo.tray", Theme(true).color(Theme::primary)));
    icon_->setToolTip("Mirelo");
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && actions_.openMain) actions_.openMain();
    });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::trayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::setVisible(bool visible) {
    if (icon_) icon_->setVisible(visible);
}

void TrayIcon::updateMenu() {
    std::optional<TrayModelState> state;
    if (model_) state = model_->trayState();
    menu_->clear();
    fill(*menu_, makeTrayMenuPlan(state, text_), actions_, model_);
}

void TrayIcon::fill(QMenu& menu, const TrayMenuPlan& plan, const TrayActions& actions, TrayModel* model) {
    const auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action) action();
        };
    };
    QObject::connect(menu.addAction(QString::fromStdString(plan.openMain)), &QAction::triggered, &menu,
                     run(actions.openMain));
    QObject::connect(menu.addAction(QString::fromStdString(plan.settings)), &QAction::triggered, &menu,
                     run(actions.openSettings));
    if (plan.hasModel) {
        menu.addSeparator();
        QMenu* presets = menu.addMenu(QString::fromStdString(plan.presetsTitle));
        auto* group = new QActionGroup(presets);
        for (const auto& preset : plan.presets) {
            QAction* action = presets->addAction(QString::fromStdString(preset.title));
            action->setCheckable(true);
            action->setChecked(preset.current);
            group->addAction(action);
            const Uuid id = preset.id;
            QObject::connect(action, &QAction::triggered, &menu, [model, id] { model->selectPreset(id); });
        }
        QAction* clipboard = menu.addAction(QString::fromStdString(plan.clipboardTitle));
        clipboard->setCheckable(true);
        clipboard->setChecked(plan.clipboardChecked);
        if (plan.clipboardWarning) clipboard->setIcon(symbolIcon("exclamationmark.circle", QColor(0xFF9F0A)));
        QObject::connect(clipboard, &QAction::triggered, &menu, [model] { model->toggleClipboard(); });
        if (plan.issueLine) menu.addAction(QString::fromStdString(*plan.issueLine))->setEnabled(false);
        if (plan.resultLine) menu.addAction(QString::fromStdString(*plan.resultLine))->setEnabled(false);
        QObject::connect(menu.addAction(QString::fromStdString(plan.watchedFolders)), &QAction::triggered, &menu,
                         run(actions.openWatchedFolders));
    }
    menu.addSeparator();
    QObject::connect(menu.addAction(QString::fromStdString(plan.quit)), &QAction::triggered, &menu, run(actions.quit));
}

std::optional<DropRect> TrayIcon::anchor(platform::GlobalInput* input) const {
    if (!icon_ || !icon_->isVisible()) return std::nullopt;
    QRect box = icon_->geometry();
    if (input != nullptr) {
        // Qt shows an embedded tray icon in a small widget of its own, which the tray reparents.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->inherits("QSystemTrayIconSys") || !widget->isVisible()) continue;
            if (const auto frame = input->windowFrame(widget->winId())) {
                box = QRect(frame->x, frame->y, frame->width, frame->height);
            }
            break;
        }
    }
    if (!box.isValid()) return std::nullopt;
    if (QGuiApplication::screenAt(box.center()) == nullptr) return std::nullopt;
    return DropRect{static_cast<double>(box.x()), static_cast<double>(box.y()), static_cast<double>(box.width()),
                    static_cast<double>(box.height())};
}

}  // namespace mirelo::ui
