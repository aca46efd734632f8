// A caller's label that opens a real desktop menu of options in groups, check marks on the selected ones.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QWidget>

class QMenu;

namespace mirelo::ui {

struct PopupMenuOption {
    QString title;
    bool selected = false;
    std::function<void()> action;
};

using PopupMenuGroups = std::vector<std::vector<PopupMenuOption>>;

// One line of a built menu: a separator, or an item whose tag indexes the menu's actions.
struct PopupMenuEntry {
    bool separator = false;
    int tag = -1;
    QString title;
    bool checked = false;

    bool operator==(const PopupMenuEntry&) const = default;
};

// The menu's lines and, in tag order, the actions they run: groups after the first open with a separator,
// and tags count 0, 1, 2, … across the groups, skipping separators.
struct PopupMenuPlan {
    std::vector<PopupMenuEntry> entries;
    std::vector<std::function<void()>> actions;

    static PopupMenuPlan from(const PopupMenuGroups& groups);
    // Runs the action a chosen item's tag names; a tag outside the actions does nothing.
    void choose(int tag) const;
};

class FocusTracker;
class FocusRingOverlay;

// Works as a combo box does from the keyboard: Tab reaches it, Space, Return and Alt+Down open the menu on
// the chosen option, and Up and Down choose the neighbouring option while it is closed. Screen readers
// see a combo box named by its accessible name whose value is the chosen option's title.
class PopupMenuControl : public QWidget {
    Q_OBJECT

public:
    using TrackingChange = std::function<void(bool)>;

    PopupMenuControl(QWidget* label, PopupMenuGroups groups, TrackingChange onTrackingChange = {},
                     QWidget* parent = nullptr);
    ~PopupMenuControl() override;

    // The options shown at the next opening; an open menu keeps the ones it was built with.
    void setGroups(PopupMenuGroups groups);

    // The menu as it would open now, at least as wide as the control; the caller owns it.
    std::unique_ptr<QMenu> buildMenu();
    // Where the menu's top-left corner goes: left-aligned with the control, 4 below its bottom edge.
    QPoint menuOrigin() const;
    // The first selected option's title, empty when none is selected.
    QString currentTitle() const;
    bool menuOpen() const { return menuOpen_; }
    // Opens the menu, as a click does; from the keyboard the chosen option starts highlighted.
    void open(bool fromKeyboard = false);
    // The keyboard focus ring's corner radius; negative (the default) draws a capsule.
    void setFocusRingRadius(double radius);
    // Draws the ring around `frame`, an ancestor whose outline the control fills, with `radius`.
    void setFocusRingFrame(QWidget& frame, double radius);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Chooses the option `step` places after (or before) the selected one; without a selection, nothing.
    void chooseNeighbour(int step);

    PopupMenuGroups groups_;
    TrackingChange onTrackingChange_;
    std::unique_ptr<FocusTracker> focus_;
    FocusRingOverlay* ring_ = nullptr;
    bool menuOpen_ = false;
};

}  // namespace mirelo::ui
