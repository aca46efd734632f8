// Wires the drop window's controller to the X server's notices, Qt timers, the panel window and the model.
#include "mirelo/ui/dropwindow/DropWindow.h"

#include <chrono>
#include <map>

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include "mirelo/app/AppModel.h"
#include "mirelo/ui/dropwindow/DropPanelWindow.h"

namespace mirelo::ui {
namespace {

// Runs the controller's tasks on Qt timers. The map owns each pending timer under its id, so
// erasing an entry stops the timer, and destroying the scheduler drops whatever is still pending.
class QtScheduler final : public DropScheduler {
public:
    TaskID after(double seconds, std::function<void()> task) override { return add(seconds, std::move(task), true); }
    TaskID every(double seconds, std::function<void()> task) override { return add(seconds, std::move(task), false); }
    // An id that has already fired as a one-shot, or was cancelled before, is no longer in the
    // map, and erasing it does nothing.
    void cancel(TaskID id) override { timers_.erase(id); }

private:
    TaskID add(double seconds, std::function<void()> task, bool once) {
        // Incremented before use, so the first id is 1 and 0 is not handed out.
        const TaskID id = ++next_;
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(once);
        timer->setTimerType(Qt::PreciseTimer);
        // Whole milliseconds, the rest cut off: the controller's pollInterval of 0.08 becomes 80.
        timer->setInterval(static_cast<int>(seconds * 1000));
        QObject::connect(timer.get(), &QTimer::timeout, [this, id, once, task = std::move(task)] {
            // A one-shot task forgets its timer first, so the task may schedule again under a new id.
            if (once) {
                const auto found = timers_.find(id);
                if (found == timers_.end()) return;
                // The timer is still emitting timeout here and owns the running lambda, task
                // included. Deleting it at once would destroy both in mid-call, so deletion waits
                // for the event loop.
                found->second.release()->deleteLater();
                timers_.erase(found);
            }
            task();
        });
        timer->start();
        // Storing after start() is early enough: the timeout comes from the event loop, which
        // cannot run before this method returns.
        timers_[id] = std::move(timer);
        return id;
    }

    std::map<TaskID, std::unique_ptr<QTimer>> timers_;
    TaskID next_ = 0;
};

// Takes width and height rather than QRect::right(), which is one less than DropRect::right(): for
// x = 0 and width = 1920 they give 1919 and 1920.
DropRect rectOf(const QRect& box) {
    return {static_cast<double>(box.x()), static_cast<double>(box.y()), static_cast<double>(box.width()),
            static_cast<double>(box.height())};
}

}  // namespace

// Returns null when Qt does not run on X11 or the global input cannot be opened, so callers must
// be ready to go without a drop window.
std::unique_ptr<DropWindow> DropWindow::create(app::AppModel& model, AppModelBinding& binding, DropWindowHooks hooks) {
    if (QGuiApplication::platformName() != "xcb") return nullptr;
    auto input = platform::openX11GlobalInput();
    if (!input) return nullptr;
    return std::make_unique<DropWindow>(model, binding, std::move(hooks), std::move(input));
}

DropWindow::DropWindow(app::AppModel& model, AppModelBinding& binding, DropWindowHooks hooks,
                       std::unique_ptr<platform::GlobalInput> input)
    : model_(model),
      binding_(binding),
      hooks_(std::move(hooks)),
      input_(std::move(input)),
      scheduler_(std::make_unique<QtScheduler>()) {
    // The environment borrows the binding, input and scheduler as plain pointers, and its
    // callbacks capture this window. All of them have to outlive the controller.
    DragWindowEnvironment env;
    env.model = &binding_;
    env.input = input_.get();
    env.scheduler = scheduler_.get();
    env.settings = [this] { return binding_.settings(); };
    env.anchor = [this] { return hooks_.anchor ? hooks_.anchor(*input_) : std::nullopt; };
    // Built from Qt's list at each call, so a screen added or rearranged later is taken into
    // account.
    env.screens = [] {
        std::vector<DropScreen> screens;
        for (const QScreen* screen : QGuiApplication::screens()) {
            screens.push_back({rectOf(screen->geometry()), rectOf(screen->availableGeometry())});
        }
        return screens;
    };
    // A steady clock, so setting the system time cannot stretch or shorten the controller's waits.
    // Only differences between two readings have a meaning.
    env.now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    env.openMain = [this] {
        if (hooks_.openMain) hooks_.openMain();
    };
    env.activate = [this] {
        if (hooks_.activate) hooks_.activate();
    };
    env.makePanel = [this] { return panel(); };
    controller_ = std::make_unique<DragWindowController>(std::move(env));

    // A negative descriptor means there is nothing to watch, and no notifier is made.
    if (const int descriptor = input_->eventDescriptor(); descriptor >= 0) {
        auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            // Pumped before the controller is told, and at every activation: the notifier keeps
            // firing while unread data waits on the descriptor.
            input_->pump();
            controller_->dragNoticed();
        });
    }
    // Model changes reach the controller after the change is complete, as queued calls.
    const auto changed = [this] {
        // The controller goes first, because refreshPanel() builds the content from the
        // controller's state as well as the model's.
        controller_->modelChanged();
        refreshPanel();
    };
    // The jobs' changes come as the queue's one summary a turn, so a long batch is not read per job.
    connect(&model_.queueState(), &app::QueueState::summaryChanged, this, changed, Qt::QueuedConnection);
    connect(&model_.queueState(), &app::QueueState::importingChanged, this, changed, Qt::QueuedConnection);
    connect(&model_.queueState(), &app::QueueState::folderScanCountChanged, this, changed, Qt::QueuedConnection);
    connect(&model_.presetState(), &app::PresetState::documentChanged, this, changed, Qt::QueuedConnection);
    connect(&model_, &app::AppModel::messageChanged, this, changed, Qt::QueuedConnection);
    connect(&model_, &app::AppModel::showPresetChanged, this, changed, Qt::QueuedConnection);
}

DropWindow::~DropWindow() {
    // The controller is destroyed while the panel, scheduler and input it points to still exist. A
    // refresh requested meanwhile finds controller_ null and returns.
    controller_.reset();
    panel_.reset();
}

void DropWindow::preferencesChanged() {
    // Runs in a later turn of the event loop, after the caller has finished. With this window as
    // context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { controller_->preferencesChanged(); });
}

// Makes the panel at the first request and returns the same one afterwards. This window keeps
// ownership; the controller gets a plain pointer.
DropPanelHost* DropWindow::panel() {
    if (panel_) return panel_.get();
    DropPanelActions actions;
    actions.close = [this] { controller_->close(); };
    actions.reveal = [this](const std::filesystem::path& output) {
        // Marked as activity before the output is revealed, as with the scan's cancel button
        // below.
        controller_->markActivity();
        binding_.reveal(output);
    };
    // The binding receives a callback of its own, so that use of the preset menu can count as
    // activity too.
    actions.presetGroups = [this] { return binding_.presetGroups([this] { controller_->markActivity(); }); };
    actions.presetMenuChanged = [this](bool open) { controller_->presetMenuChanged(open); };
    actions.cancelScan = [this] {
        controller_->markActivity();
        binding_.cancelFolderScan();
    };
    // The compositor is asked about once, here, and the answer fixes the panel's translucency and
    // corners.
    panel_ = std::make_unique<DropPanelWindow>(std::move(actions), input_->compositorRunning());
    DropReceiverCallbacks receiver;
    receiver.canReceive = [this] { return controller_->canReceive(); };
    receiver.entered = [this] { controller_->entered(); };
    receiver.exited = [this] { controller_->exited(); };
    receiver.received = [this](const std::vector<std::filesystem::path>& files) { controller_->received(files); };
    panel_->setReceiver(std::move(receiver));
    panel_->setRefresh([this] { refreshPanel(); });
    return panel_.get();
}

// Rebuilds the whole content from the current state. Until the first panel() call there is no
// panel, so earlier model changes stop at this check.
void DropWindow::refreshPanel() {
    if (!panel_ || !controller_) return;
    panel_->view().setContent(makeDropPanelContent(binding_.panelInputs(*controller_), binding_.texts()));
}

}  // namespace mirelo::ui
