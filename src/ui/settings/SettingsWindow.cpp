// The settings window's frame: the sidebar, the page title and scroll area, the alert and the Codex reads.
#include "mirelo/ui/settings/SettingsWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "SettingsParts.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/FocusPlace.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "mirelo/ui/kit/WindowChrome.h"

namespace mirelo::ui::settings {

namespace {
// Runs the single settings window, whose contents are thrown away and rebuilt from the host's
// values whenever something changes. Clicks, host signals and finished background reads all lead
// to refresh, which queues one build for the next turn of the event loop. build replaces the
// sidebar and page while the window, its state_ and its dialogs stay. Slow Codex calls run on the
// thread pool and come back to the main thread before they touch state_. The pointer below clears
// itself when the window is destroyed, so the next show creates a new one.
QPointer<SettingsWindow> theWindow;

struct PageInfo {
    const char* key;
    const char* symbol;
};
PageInfo info(app::SettingsPage page) {
    switch (page) {
        case app::SettingsPage::general: return {"general", "slider.horizontal.3"};
        case app::SettingsPage::processing: return {"processing", "square.3.layers.3d"};
        case app::SettingsPage::aiTools: return {"ai_tools", "curlybraces"};
        case app::SettingsPage::about: return {"about", "info.circle"};
    }
    // Reached only by a value outside the enumerators, which is shown as the general page;
    // buildPage falls back the same way.
    return {"general", "slider.horizontal.3"};
}

// A panel filled with one kit colour.
class Filled : public QWidget {
public:
    explicit Filled(AdaptiveColor color) : color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::of(*this).color(color_)); }

private:
    AdaptiveColor color_;
};

// A sidebar row: the page's symbol in a 16-point column, 12 points, then its title, from the leading edge.
class SidebarRow : public HoverButton {
public:
    // Passes an empty label to the base, as paintOverlay draws the symbol and title itself. For
    // the same reason the accessible name has to be set by hand.
    SidebarRow(const QString& title, std::string symbol, bool selected)
        : HoverButton(ButtonLabel{}, selected ? Fill{Theme::selected, 1.0} : clear(),
                      Fill{Theme::selected, selected ? 0.75 : 0.55}, 8),
          title_(title),
          symbol_(std::move(symbol)),
          selected_(selected) {
        setFixedHeight(36);
        setAccessibleName(title);
    }

protected:
    void paintOverlay(QPainter& painter, const Theme& theme, const QRectF& box) const override {
        const QColor tint = selected_ ? Theme::accent() : theme.color(Theme::secondary);
        const QPixmap icon = Icons::installed().pixmap(symbol_, 15, tint, devicePixelRatioF());
        // The 15-point icon sits in a 16-point column, so 0.5 centres it across, and half its
        // height, 7.5, centres it down the row.
        painter.drawPixmap(QPointF(box.left() + 14 + 0.5, box.center().y() - 7.5), icon);
        painter.setFont(kitFont(13));
        painter.setPen(theme.color(Theme::primary));
        // The title starts at 14 + 16 + 12 = 42 from the leading edge, the same for each row
        // whatever its symbol.
        painter.drawText(box.adjusted(14 + 16 + 12, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, title_);
    }

private:
    QString title_;
    std::string symbol_;
    bool selected_;
};

// Runs `work` on the thread pool and hands its result to `done` on the main thread, unless the window went.
template <typename Work, typename Done>
void offMainThread(SettingsWindow* window, Work work, Done done) {
    // Made on the main thread and tested again there, in the queued call. The worker only carries
    // it along, so `work` must not use the window.
    QPointer<SettingsWindow> guard(window);
    QThreadPool::globalInstance()->start([guard, work, done] {
        auto result = work();
        QMetaObject::invokeMethod(
            qApp,
            [guard, result, done] {
                if (guard) done(*guard, result);
            },
            Qt::QueuedConnection);
    });
}
}  // namespace

// Creates the window or brings the existing one forward. A window that is already open keeps the
// host it was made with. Without a page, the one last selected stays.
SettingsWindow& SettingsWindow::show(SettingsHost& host, std::optional<app::SettingsPage> page) {
    if (!theWindow) {
        theWindow = new SettingsWindow(host);
        // Closing deletes the window, which empties theWindow; the state in state_ is gone with it
        // and is read again next time.
        theWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (page) host.setSettingsPage(*page);
    // A new window has already been built by its constructor; for an open one this brings in the
    // page set above.
    theWindow->refresh();
    WindowChrome::bringToFront(*theWindow);
    return *theWindow;
}

SettingsWindow* SettingsWindow::existing() { return theWindow.data(); }

// The root layout has to exist before build, which fetches it through layout() and casts it. build
// runs directly here, so the window has contents before it is first shown.
SettingsWindow::SettingsWindow(SettingsHost& host, QWidget* parent) : QWidget(parent, Qt::Window), host_(host) {
    setMinimumSize(smallestSize);
    resize(defaultSize);
    keepOnScreen(*this);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    host_.observe(*this, [this] { refresh(); });
    build();
    refreshPermissions();
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::buildSidebar() {
    auto* sidebar = new Filled(Theme::sidebar);
    sidebar->setFixedWidth(196);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(12, 0, 12, 0);
    column->setSpacing(6);
    // The 68-high band under the title bar and the stack's gap after it: QBoxLayout puts no spacing beside
    // a spacer item, so the band carries that gap itself.
    column->addSpacing(68 + 6);
    const app::SettingsPage current = host_.settingsPage();
    for (app::SettingsPage page : app::allSettingsPages) {
        const bool selected = page == current;
        // The selection is fixed when the row is made. A click therefore stores the page and asks
        // for a rebuild, which makes new rows with the new one marked.
        auto* row = new SidebarRow(text(host_.preferences(), info(page).key), info(page).symbol, selected);
        if (selected) row->setAccessibleDescription("selected");
        connect(row, &QAbstractButton::clicked, this, [this, page] {
            host_.setSettingsPage(page);
            refresh();
        });
        column->addWidget(row);
    }
    column->addStretch(1);
    return sidebar;
}

QWidget* SettingsWindow::buildPage() {
    switch (host_.settingsPage()) {
        case app::SettingsPage::general: return generalPage(*this);
        case app::SettingsPage::processing: return processingPage(*this);
        case app::SettingsPage::aiTools: return aiToolsPage(*this);
        case app::SettingsPage::about: return aboutPage(*this);
    }
    return generalPage(*this);
}

// Replaces everything in the root layout. It is reached from the constructor or from refresh's
// timer and not directly from a control's handler, since it discards the controls.
void SettingsWindow::build() {
    // Read before the old widgets go; on the first build there is no scroll area yet, and the
    // value is 0.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // The pages are built afresh from the stored values; the keyboard focus goes back to the control in
    // the same place, so Space on a switch leaves the focus on that switch.
    const auto focused = FocusPlace::of({sidebar_, content_});
    auto* root = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = root->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so the widget is removed separately.
        // deleteLater puts that off until control is back in the event loop, in case the widget
        // still has work on the stack.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    setWindowTitle(text(host_.preferences(), "settings"));
    sidebar_ = buildSidebar();
    root->addWidget(sidebar_);
    auto* line = new Filled(Theme::border);
    line->setFixedWidth(1);
    root->addWidget(line);

    auto* content = new Filled(Theme::settings);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 0);
    column->setSpacing(26);
    column->addWidget(
        new TextLabel(text(host_.preferences(), info(host_.settingsPage()).key), kitFont(21, QFont::DemiBold)));
    scroll_ = new QScrollArea;
    // Not a stop of its own in the Tab order: the focus goes to the controls inside, which it scrolls to.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 24);
    stack->setSpacing(26);
    // Adding the page to this layout gives it a parent, so it is deleted along with `content` at
    // the next build.
    stack->addWidget(buildPage());
    stack->addStretch(1);
    scroll_->setWidget(holder);
    scroll_->viewport()->setAutoFillBackground(false);
    holder->setAutoFillBackground(false);
    column->addWidget(scroll_, 1);
    root->addWidget(content, 1);
    content_ = content;
    scroll_->verticalScrollBar()->setValue(scrolled);
    if (focused) focused->restore({sidebar_, content_});

    // Starts a read when the page has no status to show. Once one is held, further rebuilds of
    // this page start no new read from here.
    if (host_.settingsPage() == app::SettingsPage::aiTools && !state_.codex.status()) refreshCodexStatus();
}

void SettingsWindow::refresh() {
    // Several writes in one turn of the event loop rebuild once, after the control that wrote has returned.
    if (refreshQueued_) return;
    refreshQueued_ = true;
    // The window is the timer's context, so a rebuild still waiting when the window is destroyed
    // doesn't run.
    QTimer::singleShot(0, this, [this] {
        // Cleared before build, so a refresh asked for during the build queues another one and
        // isn't lost.
        refreshQueued_ = false;
        build();
    });
}

// Keeps the autostart state in state_ at once, while the notification answer may arrive later,
// even after the window has gone, hence the guard. A granted permission also clears the stored
// notification issue. The refresh at the end shows both values.
void SettingsWindow::refreshPermissions() {
    state_.launchAtLogin = host_.launchAtLogin();
    host_.askNotifications([guard = QPointer<SettingsWindow>(this)](bool granted) {
        if (!guard) return;
        guard->state_.notificationsDenied = !granted;
        if (granted) guard->host_.clearNotificationIssue();
        guard->refresh();
    });
}

void SettingsWindow::showMessage(const std::string& message) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, text(host_.preferences(), "notice"),
                                QString::fromStdString(message), QMessageBox::NoButton, this);
    box->addButton(text(host_.preferences(), "done"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    keepOnScreen(*box);
    // open returns at once, so the caller goes on while the message blocks only this window. The
    // box deletes itself when closed.
    box->open();
}

void SettingsWindow::refreshCodexStatus() {
    // Goes no further when beginRefresh refuses. Window activation and build can both ask for a
    // read.
    if (!state_.codex.beginRefresh()) return;
    offMainThread(
        this, [] { return automation::CodexConnection::installed().status(); },
        [](SettingsWindow& window, CodexStatus status) {
            window.state_.codex.refreshed(status);
            window.refresh();
        });
}

// The refresh before the background call shows the state that beginConnect has set while the work
// is running; the second one shows its outcome.
void SettingsWindow::connectCodex() {
    if (!state_.codex.beginConnect()) return;
    refresh();
    offMainThread(
        this, [] { return settings::connectCodex(automation::CodexConnection::installed()); },
        [](SettingsWindow& window, std::optional<CodexStatus> status) {
            window.state_.codex.connected(status);
            window.refresh();
        });
}

bool SettingsWindow::event(QEvent* event) {
    // The user may have changed permissions or the autostart entry in another program, so they are
    // read again when the window becomes active. The Codex status is read only while its page is
    // showing.
    if (event->type() == QEvent::WindowActivate) {
        refreshPermissions();
        if (host_.settingsPage() == app::SettingsPage::aiTools) refreshCodexStatus();
    }
    // The event is passed on in either case, so QWidget's own handling of activation still takes
    // place.
    return QWidget::event(event);
}

}  // namespace mirelo::ui::settings
