// The drop window's gesture tracking, placement, drops and idle close over injected readings and timers.
#include "mirelo/ui/dropwindow/DragWindowController.h"

#include <algorithm>

#include "mirelo/ui/dropwindow/DropFiles.h"

namespace mirelo::ui {
namespace {

// Decides when the drop panel appears, where it stands and when it goes. A new drag offer makes
// dragNoticed start a repeating poll, and updateDrag then weighs button, Escape, dragged files and
// pointer position at each turn. A drop enters through received, which marks the panel as
// retained, so that the end of the gesture no longer hides it. modelChanged then follows the jobs
// of that batch, and the idle timer closes the panel once nothing is processed, dragged or chosen
// from the menu.
constexpr double zoneHalfWidth = 60;
constexpr double zoneReach = 72;   // away from the icon
constexpr double zoneOverlap = 6;  // over the icon
constexpr double panelSlackX = 20;
// Larger than panelGap, so a pointer crossing the 8 between icon and panel already counts as being
// at the panel.
constexpr double panelSlackY = 16;
constexpr double screenMargin = 12;
constexpr double panelGap = 8;

}  // namespace

DragWindowController::DragWindowController(DragWindowEnvironment environment) : env_(std::move(environment)) {
    // The count at the start is taken as seen, so an offer older than the controller begins no
    // gesture.
    changeCount_ = env_.input ? env_.input->dragChangeCount() : 0;
    lastActivity_ = env_.now();
}

DragWindowController::~DragWindowController() {
    *alive_ = false;
    // The callbacks hold only a weak pointer to alive_, so one that still runs after this finds it
    // expired and returns without touching the controller.
    for (auto* task : {&timer_, &pendingEnd_, &idleClose_}) {
        if (*task) env_.scheduler->cancel(**task);
    }
}

// y grows downwards, so a larger middle is a lower one: an icon in a bar at the bottom opens the
// panel above itself. An icon exactly at the middle opens it below.
bool DragWindowController::opensAbove(const DropRect& anchor, const DropRect& screen) {
    return anchor.midY() > screen.midY();
}

DropRect DragWindowController::hotZone(const DropRect& anchor, bool above) {
    const double height = zoneReach + zoneOverlap;
    // The zone is 78 high and reaches towards the panel's side. For an icon from 0 to 24 at the
    // top of the screen it runs from 18 to 96; for one whose top is at 1056 and opens above, from
    // 984 to 1062.
    const double top = above ? anchor.top() - zoneReach : anchor.bottom() - zoneOverlap;
    return {anchor.midX() - zoneHalfWidth, top, 2 * zoneHalfWidth, height};
}

std::pair<double, double> DragWindowController::placement(const DropRect& anchor, const DropRect& available,
                                                          double width, double height, bool above) {
    // Centred on the icon, then pushed inside the margins. With the icon's middle at 1900, a width
    // of 320 and a right edge at 1920, x goes from 1740 to 1588.
    double x = anchor.midX() - width / 2;
    x = std::max(x, available.left() + screenMargin);
    // Applied last, so the right margin wins on a screen too narrow for both.
    x = std::min(x, available.right() - width - screenMargin);
    if (above) {
        // Whichever edge is higher counts, so the panel also stays clear of a bar around the icon.
        // An icon top at 1048 with the available area ending at 1040 puts the panel's lower edge
        // at 1032.
        const double edge = std::min(anchor.top(), available.bottom());
        return {x, edge - panelGap - height};
    }
    const double edge = std::max(anchor.bottom(), available.top());
    return {x, edge + panelGap};
}

bool DragWindowController::featureOn() const { return env_.settings().featureOn; }

bool DragWindowController::isProcessing() const {
    // Between the drop and the end of the import no job id is known yet. The pending batch stands
    // in for them, or the panel could close during that time.
    if (pendingBatchID_) return true;
    for (const auto& job : env_.model->jobStates()) {
        if (job.active && jobIDs_.contains(job.id)) return true;
    }
    return false;
}

void DragWindowController::publish() {
    if (panel_) panel_->refresh();
}

void DragWindowController::hidePanel() {
    if (panel_ && panel_->visible()) panel_->hide();
    // The mark goes with the panel, so that the panel does not come back later looking as if a
    // drag were over it.
    if (targeted_) {
        targeted_ = false;
        publish();
    }
}

void DragWindowController::dragNoticed() {
    if (!env_.input) return;
    const std::uint64_t count = env_.input->dragChangeCount();
    if (count == changeCount_) return;
    // A new drag offer stands for the press that began it: a new gesture, free of an earlier Escape.
    endGesture();
    cancelled_ = false;
    if (!featureOn()) return;
    if (!timer_) {
        std::weak_ptr<bool> alive = alive_;
        timer_ = env_.scheduler->every(pollInterval, [this, alive] {
            if (alive.lock()) poll();
        });
    }
    // Looks at once instead of after the first interval. changeCount_ still holds the old value
    // here on purpose: updateDrag needs the difference to recognise the new offer.
    poll();
}

void DragWindowController::poll() {
    const platform::PointerReading pointer = env_.input->pointer();
    updateDrag(pointer.primaryDown, pointer.x, pointer.y, env_.input->escapeDown());
}

void DragWindowController::updateDrag(bool mouseDown, double x, double y, bool escapePressed) {
    if (!featureOn()) {
        close();
        return;
    }
    if (!mouseDown) {
        // The release can be seen here before the drop itself arrives. With files in the drag and
        // the panel visible, the gesture is therefore kept for releaseGrace; otherwise it ends
        // now.
        if (draggingFiles_ && panel_ && panel_->visible()) {
            // Set once per release, so dropWait is measured from the release and not from the
            // latest poll.
            if (!releasedAt_) releasedAt_ = env_.now();
            if (!pendingEnd_) {
                std::weak_ptr<bool> alive = alive_;
                pendingEnd_ = env_.scheduler->after(releaseGrace, [this, alive] {
                    if (!alive.lock()) return;
                    pendingEnd_.reset();
                    // Released over the panel that took the drag, the drop (or the leave) is still on its
                    // way, and a busy source or display can take far longer than the grace to send it: the
                    // next poll waits again.
                    if (targeted_ && env_.now() - *releasedAt_ < dropWait) return;
                    endGesture();
                });
            }
        } else {
            endGesture();
        }
        return;
    }
    releasedAt_.reset();
    // Remembered after the key is up again. Only a new drag offer clears it, in dragNoticed.
    if (escapePressed) cancelled_ = true;
    if (cancelled_ || env_.model->busy()) {
        if (!retained_) hidePanel();
        return;
    }
    const std::uint64_t count = env_.input->dragChangeCount();
    // A new offer makes the answer found for the previous one worthless, so the files are looked
    // at again.
    if (count != changeCount_) {
        changeCount_ = count;
        pasteboardChanged_ = true;
        draggingFiles_ = false;
    }
    // Asked again at each poll until the list names a usable file, then not again for this offer.
    // Without a new offer the list is not read, so the files of an earlier drag can't bring up the
    // panel.
    if (pasteboardChanged_ && !draggingFiles_) {
        // The drop receiver's own rule: a drag of only unsupported files, packages or links never shows the panel.
        const auto list = env_.input->draggedFileList();
        draggingFiles_ = list && anyDroppable(filesInUriList(*list));
    }
    const std::optional<DropRect> anchor = draggingFiles_ ? env_.anchor() : std::nullopt;
    if (anchor) {
        const auto screens = env_.screens();
        // The screen is the one that holds the icon's middle, not the one under the pointer.
        const auto screen = std::find_if(screens.begin(), screens.end(), [&](const DropScreen& candidate) {
            return candidate.frame.contains(anchor->midX(), anchor->midY());
        });
        if (screen != screens.end()) {
            const bool above = opensAbove(*anchor, screen->frame);
            const bool inPanel =
                panel_ && panel_->visible() && panel_->frame().enlarged(panelSlackX, panelSlackY).contains(x, y);
            const bool inZone = hotZone(*anchor, above).contains(x, y);
            if (inZone || inPanel) {
                markActivity();
                if (!panel_) panel_ = env_.makePanel();
                if (!panel_->visible()) {
                    // Placed only when it appears, so it does not move under the pointer while the
                    // drag goes on.
                    const auto [px, py] =
                        placement(*anchor, screen->available, panel_->width(), panel_->height(), above);
                    panel_->showAt(px, py);
                }
            } else if (!retained_) {
                hidePanel();
            }
            return;
        }
    }
    // Reached when the drag has no usable file, the icon has no known place, or no screen contains
    // it. A retained panel stays even then.
    if (!retained_) hidePanel();
}

void DragWindowController::endGesture() {
    if (pendingEnd_) env_.scheduler->cancel(*pendingEnd_);
    pendingEnd_.reset();
    releasedAt_.reset();
    if (timer_) env_.scheduler->cancel(*timer_);
    timer_.reset();
    draggingFiles_ = false;
    pasteboardChanged_ = false;
    // targeted_ is cleared before hidePanel, which then sees nothing to publish. The saved value
    // makes sure the panel is still redrawn once, also when it is retained and stays visible.
    const bool wasTargeted = targeted_;
    targeted_ = false;
    if (!retained_) hidePanel();
    if (wasTargeted) publish();
    refreshAutoClose();
}

void DragWindowController::close() {
    // Must come before endGesture, which hides the panel only when it is not retained.
    retained_ = false;
    presetMenuOpen_ = false;
    // Keeps the drag that is still running from bringing the panel back at the next poll.
    cancelled_ = true;
    if (idleClose_) env_.scheduler->cancel(*idleClose_);
    idleClose_.reset();
    pendingBatchID_.reset();
    // The jobs themselves go on; the panel only stops following them.
    jobIDs_.clear();
    wasProcessing_ = false;
    endGesture();
    publish();
}

void DragWindowController::markActivity() {
    lastActivity_ = env_.now();
    refreshAutoClose();
}

void DragWindowController::presetMenuChanged(bool open) {
    presetMenuOpen_ = open;
    markActivity();
}

void DragWindowController::refreshAutoClose() {
    // Cancelled before the conditions are checked, so there is at most one idle timer, and none is
    // left over once a condition forbids closing.
    if (idleClose_) env_.scheduler->cancel(*idleClose_);
    idleClose_.reset();
    const DropSettings settings = env_.settings();
    if (!retained_ || !panel_ || !panel_->visible() || !settings.autoClose || !settings.featureOn || isProcessing() ||
        draggingFiles_ || presetMenuOpen_) {
        return;
    }
    // With a delay of 5 and the last activity 2 ago, the timer runs for 3. When the time is
    // already past, it fires after 0.
    const double delay = std::max(0.0, static_cast<double>(settings.closeDelay) - (env_.now() - lastActivity_));
    std::weak_ptr<bool> alive = alive_;
    idleClose_ = env_.scheduler->after(delay, [this, alive] {
        if (!alive.lock()) return;
        idleClose_.reset();
        checkAutoClose();
    });
}

// Checks the conditions again, since settings or jobs may have changed while the timer ran. When
// the full delay has not passed yet, the timer is set for the rest.
void DragWindowController::checkAutoClose() {
    const DropSettings settings = env_.settings();
    if (!retained_ || !settings.autoClose || !settings.featureOn || isProcessing() || draggingFiles_ ||
        presetMenuOpen_) {
        return;
    }
    if (env_.now() - lastActivity_ >= static_cast<double>(settings.closeDelay)) {
        close();
    } else {
        refreshAutoClose();
    }
}

void DragWindowController::modelChanged() {
    // Jobs are claimed only when the import is over, so that the whole batch is caught. From then
    // on their ids are followed and the batch is forgotten.
    if (pendingBatchID_ && !env_.model->importing()) {
        for (const auto& job : env_.model->jobStates()) {
            if (job.batch == pendingBatchID_) jobIDs_.insert(job.id);
        }
        pendingBatchID_.reset();
        if (env_.model->showsPresetEditor()) {
            env_.openMain();
            env_.activate();
        }
    }
    const bool processing = isProcessing();
    // The change from working to finished counts as activity too, so the idle delay starts when
    // the last job ends and not at the drop.
    if (processing || wasProcessing_) lastActivity_ = env_.now();
    wasProcessing_ = processing;
    refreshAutoClose();
    publish();
}

void DragWindowController::preferencesChanged() {
    if (featureOn()) {
        markActivity();
    } else {
        close();
    }
}

// cancelled_ is set by Escape, by close and by a drop, so after each of these nothing more is
// taken until a new drag offer arrives.
bool DragWindowController::canReceive() const { return featureOn() && !cancelled_ && !env_.model->busy(); }

void DragWindowController::entered() {
    targeted_ = true;
    markActivity();
    publish();
}

void DragWindowController::exited() {
    targeted_ = false;
    markActivity();
    publish();
}

void DragWindowController::received(const std::vector<std::filesystem::path>& files) {
    // Both flags must be set before endGesture below: retained_ keeps the panel up, and cancelled_
    // stops the same gesture from delivering a second drop.
    retained_ = true;
    cancelled_ = true;
    const Uuid batch = Uuid::random();
    // Set before the import starts, so isProcessing is already true when endGesture looks at the
    // idle timer.
    pendingBatchID_ = batch;
    markActivity();
    endGesture();
    // The folder chooser of an "ask" preset must come up in front, so the application comes first.
    if (env_.model->currentPresetAsks()) env_.activate();
    env_.model->importFiles(files, batch);
    // The import may be over when the call returns, so its jobs are claimed here without waiting
    // for another notice.
    modelChanged();
    // modelChanged has its own way to open the main window for the preset editor, so this handles
    // only a message that comes without one.
    if (!env_.model->showsPresetEditor() && env_.model->hasMessage()) {
        env_.openMain();
        env_.activate();
    }
}

}  // namespace mirelo::ui
