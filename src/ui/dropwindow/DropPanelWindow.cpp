// The drop panel's window flags, placement and drop-target answers.
#include "mirelo/ui/dropwindow/DropPanelWindow.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QVBoxLayout>

#include "mirelo/ui/dropwindow/DropFiles.h"

namespace mirelo::ui {

DropPanelWindow::DropPanelWindow(DropPanelActions actions, bool compositor)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, compositor);
    setAcceptDrops(true);
    setFixedSize(DropPanelView::panelWidth, DropPanelView::panelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new DropPanelView(std::move(actions), this);
    view_->setRounded(compositor);
    layout->addWidget(view_);
}

DropRect DropPanelWindow::frame() const {
    const QRect box = geometry();
    return {static_cast<double>(box.x()), static_cast<double>(box.y()), static_cast<double>(box.width()),
            static_cast<double>(box.height())};
}

void DropPanelWindow::showAt(double x, double y) {
    move(static_cast<int>(x), static_cast<int>(y));
    refresh();
    show();
    raise();
}

bool DropPanelWindow::accepts(const QDropEvent& event) const {
    if (!receiver_.canReceive() || !(event.possibleActions() & Qt::CopyAction) || event.mimeData() == nullptr) {
        return false;
    }
    return anyDroppable(draggedFiles(*event.mimeData()));
}

void DropPanelWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!accepts(*event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (receiver_.entered) receiver_.entered();
}

void DropPanelWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (accepts(*event)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void DropPanelWindow::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    if (receiver_.exited) receiver_.exited();
}

void DropPanelWindow::dropEvent(QDropEvent* event) {
    if (!accepts(*event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Unsupported files go on too: the model's import reports them.
    if (receiver_.received) receiver_.received(draggedFiles(*event->mimeData()));
}

}  // namespace mirelo::ui
