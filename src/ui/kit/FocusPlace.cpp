// Finding the focused control's place in the Tab order and the control in that place after a rebuild.
#include "mirelo/ui/kit/FocusPlace.h"

#include <typeinfo>

#include <QApplication>
#include <QWidget>

namespace mirelo::ui {
namespace {

bool under(const QWidget* widget, const std::vector<QWidget*>& roots) {
    for (const QWidget* root : roots)
        if (root && (widget == root || root->isAncestorOf(widget))) return true;
    return false;
}

std::string kindOf(const QWidget& widget) { return typeid(widget).name(); }

// Hidden by the program, itself or through a parent; a widget that is only not shown yet does not count.
bool hiddenOnPurpose(const QWidget* widget) {
    for (; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
    return false;
}

// A rebuilt view's widgets are shown on a later turn of the event loop; the one taking focus is shown now.
void showNow(QWidget* widget) {
    std::vector<QWidget*> pending;
    for (; widget && !widget->isWindow(); widget = widget->parentWidget())
        if (widget->isHidden()) pending.push_back(widget);
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) (*it)->show();
}

// The widgets under `roots` that take focus, in Tab order.
std::vector<QWidget*> focusChain(const std::vector<QWidget*>& roots) {
    std::vector<QWidget*> chain;
    QWidget* start = nullptr;
    for (QWidget* root : roots)
        if (root) start = root->window();
    if (!start) return chain;
    for (QWidget* widget = start->nextInFocusChain(); widget && widget != start; widget = widget->nextInFocusChain())
        if (widget->focusPolicy() != Qt::NoFocus && under(widget, roots) && !hiddenOnPurpose(widget))
            chain.push_back(widget);
    return chain;
}

}  // namespace

std::optional<FocusPlace> FocusPlace::of(const std::vector<QWidget*>& roots) {
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !under(focused, roots)) return std::nullopt;
    FocusPlace place{kindOf(*focused), focused->accessibleName(), 0};
    for (QWidget* widget : focusChain(roots)) {
        if (widget == focused) return place;
        if (kindOf(*widget) == place.kind && widget->accessibleName() == place.name) ++place.ordinal;
    }
    return std::nullopt;
}

bool FocusPlace::restore(const std::vector<QWidget*>& roots) const {
    int seen = 0;
    for (QWidget* widget : focusChain(roots)) {
        if (kindOf(*widget) != kind || widget->accessibleName() != name) continue;
        if (seen++ < ordinal) continue;
        if (!widget->isEnabled()) return false;
        showNow(widget);
        widget->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}

}  // namespace mirelo::ui
