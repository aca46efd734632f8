// Building the option menu from the latest groups and opening it under the control.
#include "mirelo/ui/kit/PopupMenuControl.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>

#include "MenuStyle.h"

namespace mirelo::ui {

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
    : QWidget(parent), groups_(std::move(groups)), onTrackingChange_(std::move(onTrackingChange)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (label) {
        // The whole label is the click target.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
}

void PopupMenuControl::setGroups(PopupMenuGroups groups) { groups_ = std::move(groups); }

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

void PopupMenuControl::open() {
    const auto menu = buildMenu();
    if (onTrackingChange_) onTrackingChange_(true);
    menu->exec(menuOrigin());
    if (onTrackingChange_) onTrackingChange_(false);
}

}  // namespace mirelo::ui
