// The watch loop and the clipboard watcher the windowed application runs beside its model.
#pragma once

#include <memory>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/ClipboardCompression.h"
#include "mirelo/app/Pasteboard.h"
#include "mirelo/app/WatchLoop.h"

namespace mirelo::shell {

class BackgroundServices {
public:
    // Installs the watcher in the model at once, so the settings and the tray re-arm the real one.
    BackgroundServices(app::AppModel& model, app::DesktopServices services,
                       std::unique_ptr<app::Pasteboard> pasteboard);
    ~BackgroundServices();
    BackgroundServices(const BackgroundServices&) = delete;
    BackgroundServices& operator=(const BackgroundServices&) = delete;

    // Each starts once; later calls change nothing while they run.
    void start();
    // Ends both; a watch pass under way skips its remaining rules.
    void stop();
    // Ends both as the program quits, handing on what the clipboard write-back left on the clipboard.
    void quit();

    bool watchLoopRunning() const { return watchLoop_.running(); }
    // The one loop: the watch views' rule operations run their passes and ledger writes through it.
    app::WatchLoop& watchLoop() { return watchLoop_; }
    bool clipboardRunning() const { return clipboard_->running(); }

private:
    app::AppModel& model_;
    app::DesktopServices services_;
    std::unique_ptr<app::Pasteboard> pasteboard_;
    app::WatchLoop watchLoop_;
    std::shared_ptr<app::ClipboardCompression> clipboard_;
};

}  // namespace mirelo::shell
