// What the application model asks of the desktop, as interfaces with a real Linux set and fakes for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::app {

// Runs work off the main thread. The work hands its results back to the main thread itself.
class BackgroundRunner {
public:
    virtual ~BackgroundRunner() = default;
    virtual void run(std::function<void()> task) = 0;
};

// A pending piece of work that can be called off (a deferred notice, the watch loop).
class CancellableTask {
public:
    virtual ~CancellableTask() = default;
    virtual void cancel() = 0;
};

// Main-thread single-shot timers; a cancelled timer never fires.
class DeferredTimers {
public:
    virtual ~DeferredTimers() = default;
    virtual std::shared_ptr<CancellableTask> after(double seconds, std::function<void()> fire) = 0;
};

// Opening an output folder and selecting a file in the desktop's file manager; never through a shell.
class FileManager {
public:
    virtual ~FileManager() = default;
    virtual void openFolder(const std::filesystem::path& folder) = 0;
    virtual void revealFile(const std::filesystem::path& file) = 0;
};

// The desktop's "complete" event sound.
class CompletionSound {
public:
    virtual ~CompletionSound() = default;
    virtual void play() = 0;
};

struct NotificationContent {
    std::string identifier;  // a new UUID in upper-case text
    std::string title;
    std::string body;
};

// Desktop notifications. Both answers arrive later on the main thread; a missing service or a failed
// call is a refusal (false).
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    virtual void add(const NotificationContent& content, std::function<void(bool delivered)> answer) = 0;
};

// The open panels; the real ones belong to the window layer. Answers arrive on the main thread.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Files and folders, several at once; `chosen` is not called when the user cancels.
    virtual void chooseImages(std::function<void(std::vector<std::filesystem::path>)> chosen) = 0;
    // One folder; no value when the user cancels.
    virtual void chooseFolder(const std::string& prompt,
                              std::function<void(std::optional<std::filesystem::path>)> answer) = 0;
};

struct DesktopServices {
    std::shared_ptr<BackgroundRunner> runner;
    std::shared_ptr<DeferredTimers> timers;
    std::shared_ptr<FileManager> fileManager;
    std::shared_ptr<CompletionSound> sound;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<FilePicker> picker;  // absent until the windows install theirs
    std::function<std::int64_t()> physicalMemory;

    // The Linux set: the global thread pool, Qt timers, org.freedesktop.FileManager1 and
    // org.freedesktop.Notifications on the session bus, libcanberra's "complete" event, sysconf.
    static DesktopServices linuxDesktop();
};

}  // namespace mirelo::app
