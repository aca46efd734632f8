// Builds the tray menu from its plan and keeps the tray icon shown while there is a tray.
#include "mirelo/ui/tray/TrayIcon.h"

#include <algorithm>

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include "mirelo/ui/kit/Icons.h"

namespace mirelo::ui {
namespace {

// One pixmap is drawn for each of these pixel sizes, so a tray can take one close to its own size
// instead of scaling a single picture.
constexpr int traySizes[] = {16, 22, 24, 32, 48};

QIcon symbolIcon(std::string_view name, const QColor& color) {
    QIcon icon;
    for (const int size : traySizes) icon.addPixmap(Icons::installed().pixmap(name, size, color));
    return icon;
}

QIcon trayIcon() {
    QIcon icon;
    for (const int size : traySizes) icon.addPixmap(QPixmap::fromImage(TrayIcon::picture(size)));
    return icon;
}

}  // namespace

// Draws the symbol alone first, measures where it left ink, then paints a tile just behind that
// area and the symbol on top. The tile therefore follows the drawing's real shape, not the full
// square.
QImage TrayIcon::picture(int size) {
    // A panel may be light or dark and the tray does not say which: the dark drawing on a light tile reads on
    // both, the drawing itself on a light panel and the tile's edge on a dark one.
    const QColor ink(0x1C, 0x1C, 0x1E);
    const QColor tile(0xF7, 0xF7, 0xF9);
    const QImage drawing = Icons::installed().pixmap("mirelo.tray", size, ink).toImage();
    // Starts as a null rectangle; uniting it with each pixel that is not fully transparent grows
    // it to the bounding box of the ink.
    QRect inked;
    for (int y = 0; y < drawing.height(); ++y)
        for (int x = 0; x < drawing.width(); ++x)
            if (qAlpha(drawing.pixel(x, y)) > 0) inked |= QRect(x, y, 1, 1);
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile reaches a sixteenth of the size past the ink but at least one pixel: 1 at 16, 1.5
    // at 24, 3 at 48. The intersection below cuts it at the picture's edge.
    const double reach = std::max(1.0, size / 16.0);
    const QRectF back = QRectF(inked).adjusted(-reach, -reach, reach, reach) & QRectF(0, 0, size, size);
    const double radius = size * 0.18;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(back, radius, radius);
    painter.drawImage(QPointF(0, 0), drawing);
    return picture;
}

TrayIcon::TrayIcon(TrayActions actions, TrayModel* model, std::function<std::string(std::string_view)> text,
                   QObject* parent)
    : QObject(parent),
      actions_(std::move(actions)),
      model_(model),
      text_(std::move(text)),
      menu_(std::make_unique<QMenu>()) {
    // The menu is filled even when there is no tray. icon_ is created only past the check that
    // follows, which is why setVisible and anchor test it first.
    updateMenu();
    if (!trayAvailable()) return;
    icon_ = new QSystemTrayIcon(this);
    icon_->setIcon(trayIcon());
    icon_->setToolTip("Mirelo");
    // The tray icon does not take ownership of the menu; menu_ keeps it alive.
    icon_->setContextMenu(menu_.get());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click opens the main window. Other activation reasons are ignored here, and
        // the context menu is left to Qt.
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
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // updates do not pile up items or handlers.
    menu_->clear();
    fill(*menu_, makeTrayMenuPlan(state, text_), actions_, model_);
}

// Appends to whatever the menu already holds, so the caller clears it first. A plan with hasModel
// set needs a non-null model, because the clipboard handler uses the pointer unchecked, long after
// this call.
void TrayIcon::fill(QMenu& menu, const TrayMenuPlan& plan, const TrayActions& actions, TrayModel* model) {
    const auto run = [](const std::function<void()>& action) {
        // The returned handler holds its own copy of the action, since it outlives this call and
        // the reference passed in. An empty action makes the item do nothing.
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
        QAction* clipboard = menu.addAction(QString::fromStdString(plan.clipboardTitle));
        clipboard->setCheckable(true);
        clipboard->setChecked(plan.clipboardChecked);
        if (plan.clipboardWarning) clipboard->setIcon(symbolIcon("exclamationmark.circle", QColor(0xFF9F0A)));
        QObject::connect(clipboard, &QAction::triggered, &menu, [model] { model->toggleClipboard(); });
        // The issue and result lines are disabled actions: they can be read in the menu but not
        // chosen.
        if (plan.issueLine) menu.addAction(QString::fromStdString(*plan.issueLine))->setEnabled(false);
        if (plan.resultLine) menu.addAction(QString::fromStdString(*plan.resultLine))->setEnabled(false);
    }
    menu.addSeparator();
    QObject::connect(menu.addAction(QString::fromStdString(plan.quit)), &QAction::triggered, &menu, run(actions.quit));
}

// Gives the icon's rectangle, or nothing when the icon is absent, hidden or not on a screen. Qt's
// own geometry is the starting value, replaced by the window frame that input reports when there
// is one.
std::optional<DropRect> TrayIcon::anchor(platform::GlobalInput* input) const {
    if (!icon_ || !icon_->isVisible()) return std::nullopt;
    QRect box = icon_->geometry();
    if (input != nullptr) {
        // Qt shows an embedded tray icon in a small widget of its own, which the tray reparents.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The widget's class is private to Qt, so it is matched by name. The search ends at
            // the first visible match, and without a frame for it the box keeps Qt's geometry.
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
