// What the application model asks of the desktop, as interfaces with a real Linux set and fakes for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mirelo/app/BackgroundWork.h"

namespace mirelo::app {

// Opening an output folder and selecting a file in the desktop's file manager; never through a shell.
class FileManager {
public:
    // Answered later on the main thread: false when nothing on the desktop could show it. May be empty.
    using Answer = std::function<void(bool shown)>;

    virtual ~FileManager() = default;
    virtual void openFolder(const std::filesystem::path& folder, Answer shown) = 0;
    virtual void revealFile(const std::filesystem::path& file, Answer shown) = 0;
};

// The desktop's default handler for a folder, for when no file manager answers on the session bus; false
// when it could not be started.
using DefaultFolderOpener = std::function<bool(const std::filesystem::path& folder)>;

// org.freedesktop.FileManager1, then `fallback` (none: nothing more) with the folder, or the file's folder.
std::shared_ptr<FileManager> freedesktopFileManager(DefaultFolderOpener fallback);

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
    std::shared_ptr<BackgroundTasks> tasks;
    std::shared_ptr<MainTimer> timer;
    // Where the queue journal is written, in order; absent, the main thread writes it.
    std::shared_ptr<SerialTasks> journalWrites;
    std::shared_ptr<FileManager> fileManager;
    std::shared_ptr<CompletionSound> sound;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<FilePicker> picker;  // absent until the windows install theirs
    std::function<std::int64_t()> physicalMemory;
    // How many jobs are kept in hand at once: the admitted ones, and beyond them waiting jobs prepared
    // before their turn up to this count. 0 prepares none (work on a runner that is not threads).
    std::size_t jobsInHand = 0;

    // The Linux set: the global thread pool, Qt timers, org.freedesktop.FileManager1 (then `folderOpener`)
    // and org.freedesktop.Notifications on the session bus, libcanberra's "complete" event, sysconf.
    static DesktopServices linuxDesktop(DefaultFolderOpener folderOpener = {});
};

}  // namespace mirelo::app
