// The floating drop panel: a frameless tool window that takes no focus and receives file drops.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include <QWidget>

#include "mirelo/ui/dropwindow/DragWindowController.h"
#include "mirelo/ui/dropwindow/DropPanelView.h"

namespace mirelo::ui {

// The panel's drop events call these. canReceive is called without a test for empty, so it has to
// hold a function; the other three may stay empty and are then skipped.
struct DropReceiverCallbacks {
    std::function<bool()> canReceive = [] { return true; };
    std::function<void()> entered;
    std::function<void()> exited;
    std::function<void(const std::vector<std::filesystem::path>&)> received;
};

// Joins the controller's view of the panel to a Qt widget: the controller shows, hides and
// refreshes it through DropPanelHost, while drag events go back through receiver_.
class DropPanelWindow : public QWidget, public DropPanelHost {
public:
    DropPanelWindow(DropPanelActions actions, bool compositor);

    // Replaces the whole set: a callback left out of the new one is not kept from the old.
    void setReceiver(DropReceiverCallbacks callbacks) { receiver_ = std::move(callbacks); }
    DropPanelView& view() { return *view_; }
    // Asks for new content when the controller's state moved.
    void setRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }

    // The fixed size as a constant, so it can be used for placement before the window is first
    // shown.
    double width() const override { return DropPanelView::panelWidth; }
    double height() const override { return DropPanelView::panelHeight; }
    bool visible() const override { return isVisible(); }
    DropRect frame() const override;
    void showAt(double x, double y) override;
    // The qualified name is needed: a plain hide() would call this override again without end.
    void hide() override { QWidget::hide(); }
    void refresh() override {
        if (refresh_) refresh_();
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(const QDropEvent& event) const;

    DropPanelView* view_ = nullptr;
    DropReceiverCallbacks receiver_;
    std::function<void()> refresh_;
};

}  // namespace mirelo::ui
