// The drop panel's window flags, placement and drop-target answers.
#include "mirelo/ui/dropwindow/DropPanelWindow.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QVBoxLayout>

#include "mirelo/ui/dropwindow/DropFiles.h"

namespace mirelo::ui {
namespace {

// Takes the drag as a copy when it is accepted, else turns it away; says which.
bool answer(QDropEvent& event, bool accepted) {
    if (!accepted) {
        event.ignore();
        return false;
    }
    // The source may propose a move. Setting the copy action and then calling accept() keeps the
    // copy, where acceptProposedAction() would go back to the source's proposal.
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

}  // namespace

DropPanelWindow::DropPanelWindow(DropPanelActions actions, bool compositor)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground, compositor);
    setAcceptDrops(true);
    setFixedSize(DropPanelView::panelWidth, DropPanelView::panelHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Qt deletes the view with this window, its parent, so view_ is a plain pointer.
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
    // Fractions are cut toward zero: x = 812.5 places the window at 812.
    move(static_cast<int>(x), static_cast<int>(y));
    // Refreshed before show(), so the panel does not appear with the content of its last use.
    refresh();
    show();
    raise();
}

bool DropPanelWindow::accepts(const QDropEvent& event) const {
    // A source that offers only a move or a link is turned away. The null test has to come before
    // the mime data is dereferenced below.
    if (!receiver_.canReceive() || !(event.possibleActions() & Qt::CopyAction) || event.mimeData() == nullptr) {
        return false;
    }
    // One droppable path is enough to take the whole drag.
    return anyDroppable(draggedFiles(*event.mimeData()));
}

void DropPanelWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (answer(*event, accepts(*event)) && receiver_.entered) receiver_.entered();
}

// The full check runs again on each move, so a drag accepted on entry is refused once canReceive()
// turns false.
void DropPanelWindow::dragMoveEvent(QDragMoveEvent* event) { answer(*event, accepts(*event)); }

void DropPanelWindow::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    if (receiver_.exited) receiver_.exited();
}

void DropPanelWindow::dropEvent(QDropEvent* event) {
    // Unsupported files go on too: the model's import reports them.
    if (answer(*event, accepts(*event)) && receiver_.received) receiver_.received(draggedFiles(*event->mimeData()));
}

}  // namespace mirelo::ui
