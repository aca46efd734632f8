// Starts and stops the watch loop and the clipboard watcher; the model learns of both through its hooks.
#include "mirelo/shell/BackgroundServices.h"

namespace mirelo::shell {
namespace {

// The model calls this off when it quits; the loop then starts no further pass.
class WatchLoopStop final : public app::CancellableTask {
public:
    explicit WatchLoopStop(app::WatchLoop& loop) : loop_(loop) {}
    void cancel() override { loop_.stop(); }

private:
    app::WatchLoop& loop_;
};

}  // namespace

BackgroundServices::BackgroundServices(app::AppModel& model, app::DesktopServices services,
                                       std::unique_ptr<app::Pasteboard> pasteboard)
    : model_(model),
      services_(std::move(services)),
      pasteboard_(std::move(pasteboard)),
      watchLoop_(model, *services_.tasks, *services_.timer, model.now()),
      clipboard_(std::make_shared<app::ClipboardCompression>(model, *pasteboard_, *services_.tasks, *services_.timer,
                                                             model.now())) {
    model_.installClipboard(clipboard_);
}

BackgroundServices::~BackgroundServices() {
    stop();
    // The model outlives these services only in tests; it must not reach a watcher that is gone.
    model_.installClipboard(nullptr);
    model_.setWatchTask(nullptr);
}

void BackgroundServices::start() {
    if (model_.quitWhenFinished()) return;
    if (!watchLoop_.running()) {
        watchLoop_.start();
        model_.setWatchTask(std::make_shared<WatchLoopStop>(watchLoop_));
    }
    clipboard_->start();
}

void BackgroundServices::quit() {
    clipboard_->keepWrittenAfterQuit();
    stop();
}

void BackgroundServices::stop() {
    clipboard_->stop();
    watchLoop_.stop();
}

}  // namespace mirelo::shell
