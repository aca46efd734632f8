// The Linux desktop services: thread pool, Qt timers, freedesktop file manager and notifications, canberra sound.
#include "mirelo/app/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <canberra.h>

#include <cmath>

#include "mirelo/app/Admission.h"
#include "mirelo/core/FileURL.h"

namespace mirelo::app {
namespace {

class ThreadPoolRunner final : public BackgroundRunner {
public:
    void run(std::function<void()> task) override { QThreadPool::globalInstance()->start(std::move(task)); }
};

struct TimerDeleter {
    // The timer may be dropped from inside its own timeout; let the event loop delete it afterwards.
    void operator()(QTimer* timer) const {
        timer->stop();
        timer->deleteLater();
    }
};

class QtTimerTask final : public CancellableTask {
public:
    explicit QtTimerTask(double seconds, std::function<void()> fire) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), std::move(fire));
        const double ms = std::isfinite(seconds) && seconds > 0 ? seconds * 1000.0 : 0.0;
        timer_->start(static_cast<int>(std::min(ms, 2.0e9)));
    }
    void cancel() override { timer_->stop(); }

private:
    std::unique_ptr<QTimer, TimerDeleter> timer_;
};

class QtTimers final : public DeferredTimers {
public:
    std::shared_ptr<CancellableTask> after(double seconds, std::function<void()> fire) override {
        return std::make_shared<QtTimerTask>(seconds, std::move(fire));
    }
};

constexpr const char* fileManagerService = "org.freedesktop.FileManager1";
constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";

class FreedesktopFileManager final : public FileManager {
public:
    void openFolder(const std::filesystem::path& folder) override { send("ShowFolders", folder); }
    void revealFile(const std::filesystem::path& file) override { send("ShowItems", file); }

private:
    static void send(const char* method, const std::filesystem::path& item) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return;
        QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath, fileManagerService, method);
        call << QStringList{QString::fromStdString(fileURLString(item))} << QString();
        bus.send(call);
    }
};

constexpr const char* notificationService = "org.freedesktop.Notifications";
constexpr const char* notificationPath = "/org/freedesktop/Notifications";

class FreedesktopNotifier final : public Notifier {
public:
    // There is no authorisation on this desktop: a reachable notification server is the consent.
    void requestAuthorization(std::function<void(bool)> answer) override {
        call(QDBusMessage::createMethodCall(notificationService, notificationPath, notificationService,
                                            "GetServerInformation"),
             std::move(answer));
    }

    void add(const NotificationContent& content, std::function<void(bool)> answer) override {
        QDBusMessage message =
            QDBusMessage::createMethodCall(notificationService, notificationPath, notificationService, "Notify");
        message << QString::fromUtf8("Mirelo") << 0u << QString() << QString::fromStdString(content.title)
                << QString::fromStdString(content.body) << QStringList() << QVariantMap() << -1;
        call(message, std::move(answer));
    }

private:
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

DesktopServices DesktopServices::linuxDesktop() {
    DesktopServices services;
    services.runner = std::make_shared<ThreadPoolRunner>();
    services.timers = std::make_shared<QtTimers>();
    services.fileManager = std::make_shared<FreedesktopFileManager>();
    services.sound = std::make_shared<CanberraSound>();
    services.notifier = std::make_shared<FreedesktopNotifier>();
    services.physicalMemory = physicalMemoryBytes;
    return services;
}

}  // namespace mirelo::app
