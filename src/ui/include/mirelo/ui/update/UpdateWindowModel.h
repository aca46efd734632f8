// What the update window shows and calls, as an interface the update driver implements, so the
// window does not depend on the layer that drives updates.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui {

enum class UpdatePhase { idle, checking, available, downloading, extracting, ready, installing, message };

// The user's answer to an offered or ready update, by the values the updater takes.
enum class UpdateAnswer { skip = 0, install = 1, dismiss = 2 };

class UpdateWindowModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual UpdatePhase phase() const = 0;
    virtual std::string newVersion() const = 0;
    virtual std::string currentVersion() const = 0;
    virtual std::string messageKey() const = 0;
    virtual std::string errorDetail() const = 0;
    virtual std::optional<double> progress() const = 0;
    virtual std::string releaseNotes() const = 0;
    // Set when the offer cannot be installed here: the page where the new version is found.
    virtual std::string informationURL() const = 0;
    virtual bool hasCancellation() const = 0;
    virtual bool hasRetryTermination() const = 0;

    virtual void respond(UpdateAnswer answer) = 0;
    virtual void dismissUpdateInstallation() = 0;
    // Takes the held cancellation and calls it.
    virtual void cancel() = 0;
    // The Done button: takes the acknowledgement, hides, then acknowledges.
    virtual void acknowledge() = 0;
    virtual void retryTermination() = 0;
    // The window's close button: whether the window may close, after acting on the phase.
    virtual bool windowShouldClose() = 0;

signals:
    // After any shown value changed; the window reads the current values itself.
    void changed();
};

// The window, as the driver sees it: made on first need, then shown and hidden.
class UpdateWindowHost {
public:
    virtual ~UpdateWindowHost() = default;
    virtual void present() = 0;
    virtual void hide() = 0;
};

using UpdateWindowFactory = std::function<std::unique_ptr<UpdateWindowHost>(
    UpdateWindowModel& model, std::weak_ptr<const app::AppPreferences> preferences)>;

// The kit-drawn update window.
std::unique_ptr<UpdateWindowHost> makeUpdateWindow(UpdateWindowModel& model,
                                                   std::weak_ptr<const app::AppPreferences> preferences);

}  // namespace mirelo::ui
