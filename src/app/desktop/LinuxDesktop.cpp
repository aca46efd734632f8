// The Linux desktop services: thread pool, Qt timers, freedesktop file manager and notifications, canberra sound.
#include "mirelo/app/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <canberra.h>

#include "mirelo/app/Admission.h"
#include "mirelo/core/FileURL.h"

namespace mirelo::app {
namespace {

// Passed twice to createMethodCall, since the interface has the same name as the service.
constexpr const char* fileManagerService = "org.freedesktop.FileManager1";
constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";

// Asks the file manager over the session bus and falls back to the opener given at construction.
// The answer comes later from the event loop, not before openFolder or revealFile has returned,
// and not at all once this object is gone.
class FreedesktopFileManager final : public FileManager {
public:
    explicit FreedesktopFileManager(DefaultFolderOpener fallback) : fallback_(std::move(fallback)) {}

    void openFolder(const std::filesystem::path& folder, Answer shown) override {
        send("ShowFolders", folder, folder, std::move(shown));
    }
    void revealFile(const std::filesystem::path& file, Answer shown) override {
        // The fallback gets the parent folder, as handing it the file itself would open the file
        // instead of showing where it is.
        send("ShowItems", file, file.parent_path(), std::move(shown));
    }

private:
    // Where no file manager answers (none installed, no session bus), the desktop's default handler gets the
    // folder; the answer says whether either showed it.
    void send(const char* method, const std::filesystem::path& item, const std::filesystem::path& folder,
              Answer shown) {
        // Everything is held by value, because the reply arrives after send has returned and its
        // parameters are gone.
        auto settle = [fallback = fallback_, folder, shown = std::move(shown)](bool managerShowed) {
            // The fallback runs only when the manager failed: an error reply and a fallback
            // returning true still answer true. An empty fallback counts as not shown.
            const bool opened = managerShowed || (fallback && fallback(folder));
            if (shown) shown(opened);
        };
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // Even without a bus the answer goes through the event loop, so callers see the same
            // order of events in both cases.
            QTimer::singleShot(0, &context_, [settle = std::move(settle)] { settle(false); });
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService, method);
        call << QStringList{QString::fromStdString(fileURLString(item))} << QString();
        // The watcher is a child of context_, so it is deleted with this object and a late reply
        // reaches nobody.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &context_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                         [settle = std::move(settle)](QDBusPendingCallWatcher* finished) {
                             // The code runs inside the watcher's own signal, so it must not be
                             // deleted directly; it stays valid for isError until control is back
                             // in the event loop.
                             finished->deleteLater();
                             settle(!finished->isError());
                         });
    }

    DefaultFolderOpener fallback_;
    // Parent of the watchers and receiver of the callbacks. Its destruction cancels the pending
    // ones.
    QObject context_;
};

constexpr const char* notificationService = "org.freedesktop.Notifications";
constexpr const char* notificationPath = "/org/freedesktop/Notifications";

// Sends both of its requests through call. The answer is invoked without a test for emptiness, so
// callers have to pass a real function; it arrives from the event loop, as with the file manager.
class FreedesktopNotifier final : public Notifier {
public:
    // There is no authorisation on this desktop: a reachable notification server is the consent.
    void requestAuthorization(std::function<void(bool)> answer) override {
        // Only success or failure of the call matters; the server's reply is not read.
        call(QDBusMessage::createMethodCall(notificationService, notificationPath, notificationService,
                                            "GetServerInformation"),
             std::move(answer));
    }

    void add(const NotificationContent& content, std::function<void(bool)> answer) override {
        QDBusMessage message =
            QDBusMessage::createMethodCall(notificationService, notificationPath, notificationService, "Notify");
        // The D-Bus signature is built from the C++ types, so order and types must fit Notify: 0u
        // has to stay unsigned, and -1 a signed int, which leaves the display time to the server.
        message << QString::fromUtf8("Mirelo") << 0u << QString() << QString::fromStdString(content.title)
                << QString::fromStdString(content.body) << QStringList() << QVariantMap() << -1;
        call(message, std::move(answer));
    }

private:
    // Turns a bus reply into a yes or no. Yes means the server accepted the call, not that anyone
    // saw the notification.
    void call(const QDBusMessage& message, std::function<void(bool)> answer) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            QTimer::singleShot(0, &context_, [answer = std::move(answer)] { answer(false); });
            return;
        }
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), &context_);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                         [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                             const bool ok = !finished->isError();
                             finished->deleteLater();
                             answer(ok);
                         });
    }

    QObject context_;
};

struct CanberraDeleter {
    void operator()(ca_context* context) const { ca_context_destroy(context); }
};

class CanberraSound final : public CompletionSound {
public:
    void play() override {
        // The context is created at the first sound and then kept. After a failed creation it
        // stays empty, so the next play tries again.
        if (!context_) {
            ca_context* created = nullptr;
            if (ca_context_create(&created) != CA_SUCCESS || !created) return;
            context_.reset(created);
        }
        // A missing sound theme or sound server just plays nothing.
        ca_context_play(context_.get(), 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION, "Batch finished",
                        nullptr);
    }

private:
    std::unique_ptr<ca_context, CanberraDeleter> context_;
};

}  // namespace

std::shared_ptr<FileManager> freedesktopFileManager(DefaultFolderOpener fallback) {
    return std::make_shared<FreedesktopFileManager>(std::move(fallback));
}

// The callbacks need a QCoreApplication and a running event loop: results from the pool return
// through the application object, and the timers and bus replies are delivered by the loop.
DesktopServices DesktopServices::linuxDesktop(DefaultFolderOpener folderOpener) {
    DesktopServices services;
    services.tasks = std::make_shared<QtBackgroundTasks>();
    services.timer = std::make_shared<QtMainTimer>();
    // Journal writes get one thread of their own instead of the pool, so they run one at a time in
    // the order given, and those queued are finished before the object is destroyed.
    services.journalWrites = std::make_shared<ThreadSerialTasks>();
    services.fileManager = freedesktopFileManager(std::move(folderOpener));
    services.sound = std::make_shared<CanberraSound>();
    services.notifier = std::make_shared<FreedesktopNotifier>();
    services.physicalMemory = physicalMemoryBytes;
    // Worked out once here; a later change in usable cores does not alter it.
    services.jobsInHand = jobsInHandFor(usableCores());
    return services;
}

}  // namespace mirelo::app
