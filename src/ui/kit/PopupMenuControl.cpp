// Building the option menu from the latest groups and opening it under the control.
#include "mirelo/ui/kit/PopupMenuControl.h"

#include <mutex>
#include <optional>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "MenuStyle.h"
#include "mirelo/ui/kit/FocusRing.h"

namespace mirelo::ui {
namespace {

// A combo box to assistive technologies: its name, the chosen title as its value, and a menu to open.
class PopupMenuAccessible : public QAccessibleWidget {
public:
    explicit PopupMenuAccessible(PopupMenuControl* control) : QAccessibleWidget(control, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        const auto* control = static_cast<const PopupMenuControl*>(widget());
        if (kind == QAccessible::Value) return control->currentTitle();
        if (kind == QAccessible::Name && control->accessibleName().isEmpty()) return control->toolTip();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.expandable = true;
        state.expanded = static_cast<const PopupMenuControl*>(widget())->menuOpen();
        return state;
    }
    // The label is the control's face, not an element of its own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        // The menu runs its own loop; the assistive request returns first.
        QPointer<QWidget> control = widget();
        QTimer::singleShot(0, control, [control] {
            if (control) static_cast<PopupMenuControl*>(control.data())->open(true);
        });
    }
};

QAccessibleInterface* popupMenuAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(PopupMenuControl::staticMetaObject.className())) return nullptr;
    return new PopupMenuAccessible(static_cast<PopupMenuControl*>(object));
}

}  // namespace

PopupMenuPlan PopupMenuPlan::from(const PopupMenuGroups& groups) {
    PopupMenuPlan plan;
    for (std::size_t group = 0; group < groups.size(); ++group) {
        if (group > 0) plan.entries.push_back({.separator = true});
        for (const auto& option : groups[group]) {
            plan.entries.push_back({.separator = false,
                                    .tag = static_cast<int>(plan.actions.size()),
                                    .title = option.title,
                                    .checked = option.selected});
            plan.actions.push_back(option.action);
        }
    }
    return plan;
}

void PopupMenuPlan::choose(int tag) const {
    if (tag < 0 || static_cast<std::size_t>(tag) >= actions.size()) return;
    if (const auto& action = actions[static_cast<std::size_t>(tag)]) action();
}

PopupMenuControl::PopupMenuControl(QWidget* label, PopupMenuGroups groups, TrackingChange onTrackingChange,
                                   QWidget* parent)
    : QWidget(parent), groups_(std::move(groups)), onTrackingChange_(std::move(onTrackingChange)),
      focus_(std::make_unique<FocusTracker>(*this)) {
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(popupMenuAccessible); });
    // Clicks open the menu without taking focus, as the kit's buttons do; Tab reaches it.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (label) {
        // The whole label is the click target.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(label);
    }
    ring_ = new FocusRingOverlay(*focus_, *this, -1);
}

PopupMenuControl::~PopupMenuControl() {
    // A ring laid over a frame goes with the control it belongs to.
    if (ring_->parent() != this) ring_->setParent(this);
}

void PopupMenuControl::setGroups(PopupMenuGroups groups) {
    groups_ = std::move(groups);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, currentTitle());
        QAccessible::updateAccessibility(&changed);
    }
}

void PopupMenuControl::setFocusRingRadius(double radius) { ring_->setRadius(radius); }

void PopupMenuControl::setFocusRingFrame(QWidget& frame, double radius) {
    ring_->placeOver(frame);
    ring_->setRadius(radius);
}

QString PopupMenuControl::currentTitle() const {
    for (const auto& group : groups_)
        for (const auto& option : group)
            if (option.selected) return option.title;
    return {};
}

std::unique_ptr<QMenu> PopupMenuControl::buildMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setPalette(palette());
    auto* style = new MenuCheckStyle;
    style->setParent(menu.get());
    menu->setStyle(style);
    menu->setMinimumWidth(width());
    // The plan is copied into the menu, so a later change of the groups leaves this menu's items alone.
    auto plan = std::make_shared<const PopupMenuPlan>(PopupMenuPlan::from(groups_));
    for (const auto& entry : plan->entries) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(entry.title);
        item->setCheckable(true);
        item->setChecked(entry.checked);
        const int tag = entry.tag;
        QObject::connect(item, &QAction::triggered, menu.get(), [plan, tag] { plan->choose(tag); });
    }
    return menu;
}

QPoint PopupMenuControl::menuOrigin() const { return mapToGlobal(QPoint(0, height() + 4)); }

void PopupMenuControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    event->accept();
    open();
}

void PopupMenuControl::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool plain = modifiers == Qt::NoModifier;
    if ((plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F4)) ||
        (modifiers == Qt::AltModifier && (key == Qt::Key_Down || key == Qt::Key_Up))) {
        event->accept();
        open(true);
        return;
    }
    if (plain && (key == Qt::Key_Down || key == Qt::Key_Up)) {
        event->accept();
        chooseNeighbour(key == Qt::Key_Down ? 1 : -1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopupMenuControl::chooseNeighbour(int step) {
    const PopupMenuPlan plan = PopupMenuPlan::from(groups_);
    std::optional<int> selected;
    for (const auto& entry : plan.entries)
        if (!entry.separator && entry.checked) {
            selected = entry.tag;
            break;
        }
    // A menu of commands (nothing chosen) is only opened, never run by an arrow.
    if (!selected) return;
    const int next = *selected + step;
    if (next < 0 || next >= static_cast<int>(plan.actions.size())) return;
    // The action may rebuild the window around this control; nothing here is used after it.
    plan.choose(next);
}

void PopupMenuControl::open(bool fromKeyboard) {
    const auto menu = buildMenu();
    if (fromKeyboard) {
        // The chosen option starts highlighted, so Return keeps it and the arrows move from it.
        for (QAction* action : menu->actions())
            if (action->isChecked()) {
                QMenu* shown = menu.get();
                QTimer::singleShot(0, shown, [shown, action] { shown->setActiveAction(action); });
                break;
            }
    }
    QPointer<PopupMenuControl> self(this);
    menuOpen_ = true;
    if (onTrackingChange_) onTrackingChange_(true);
    menu->exec(menuOrigin());
    if (!self) return;
    menuOpen_ = false;
    if (onTrackingChange_) onTrackingChange_(false);
}

}  // namespace mirelo::ui
