// The drop window's controller: when the panel under the tray icon shows, stays, takes drops and closes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "mirelo/core/Uuid.h"
#include "mirelo/platform/GlobalInput.h"

namespace mirelo::ui {

// Desktop pixels, top-left origin, y growing downward.
struct DropRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double left() const { return x; }
    double right() const { return x + width; }
    double top() const { return y; }
    double bottom() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    // Edges included, so a point exactly on the far edge still counts.
    bool contains(double px, double py) const { return px >= x && px <= right() && py >= y && py <= bottom(); }
    DropRect enlarged(double dx, double dy) const { return {x - dx, y - dy, width + 2 * dx, height + 2 * dy}; }
    bool operator==(const DropRect&) const = default;
};

struct DropScreen {
    DropRect frame;
    DropRect available;
};

// What the controller needs of the application model.
struct DropJobState {
    Uuid id;
    std::optional<Uuid> batch;
    bool active = false;  // waiting or processing
};

class DropWindowModel {
public:
    virtual ~DropWindowModel() = default;
    virtual bool importing() const = 0;
    // Importing, about to quit, a storage error or a failed queue journal: no drops now.
    virtual bool busy() const = 0;
    virtual std::vector<DropJobState> jobStates() const = 0;
    virtual bool currentPresetAsks() const = 0;
    virtual bool showsPresetEditor() const = 0;
    virtual bool hasMessage() const = 0;
    // Imports with the current preset and the preferences' options.
    virtual void importFiles(const std::vector<std::filesystem::path>& files, const Uuid& batch) = 0;
};

struct DropSettings {
    bool featureOn = true;  // the tray icon shown and the drop window enabled
    bool autoClose = true;
    std::int64_t closeDelay = 5;  // whole seconds, at least 1
};

// The floating panel as the controller sees it.
class DropPanelHost {
public:
    virtual ~DropPanelHost() = default;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual bool visible() const = 0;
    virtual DropRect frame() const = 0;
    // Shows without taking focus, its top-left corner at (x, y).
    virtual void showAt(double x, double y) = 0;
    virtual void hide() = 0;
    // The controller's published state changed.
    virtual void refresh() = 0;
};

// One-shot and repeating tasks on the main thread; tests fire them by hand.
class DropScheduler {
public:
    using TaskID = std::uint64_t;
    virtual ~DropScheduler() = default;
    virtual TaskID after(double seconds, std::function<void()> task) = 0;
    virtual TaskID every(double seconds, std::function<void()> task) = 0;
    virtual void cancel(TaskID id) = 0;
};

struct DragWindowEnvironment {
    DropWindowModel* model = nullptr;
    platform::GlobalInput* input = nullptr;
    DropScheduler* scheduler = nullptr;
    std::function<DropSettings()> settings;
    std::function<std::optional<DropRect>()> anchor;
    std::function<std::vector<DropScreen>()> screens;
    std::function<double()> now;  // seconds
    std::function<void()> openMain;
    std::function<void()> activate;
    // Makes the panel the first time it is needed; the controller keeps the pointer, the caller owns it.
    std::function<DropPanelHost*()> makePanel;
};

class DragWindowController {
public:
    static constexpr double pollInterval = 0.08;
    static constexpr double releaseGrace = 0.18;
    // How long a release over the panel that took the drag waits for the drop or the leave.
    static constexpr double dropWait = 5.0;

    explicit DragWindowController(DragWindowEnvironment environment);
    ~DragWindowController();
    DragWindowController(const DragWindowController&) = delete;
    DragWindowController& operator=(const DragWindowController&) = delete;

    // A drag offer may have started: the counterpart of a press followed by a drag.
    void dragNoticed();
    // One poll with fresh readings.
    void poll();

    void close();
    void markActivity();
    void presetMenuChanged(bool open);
    void modelChanged();
    void preferencesChanged();

    // The drop receiver's callbacks.
    bool canReceive() const;
    void entered();
    void exited();
    void received(const std::vector<std::filesystem::path>& files);

    bool targeted() const { return targeted_; }
    const std::set<Uuid>& jobIDs() const { return jobIDs_; }
    bool isProcessing() const;
    bool retained() const { return retained_; }
    bool cancelled() const { return cancelled_; }

    // Where the panel goes and the hot zone, exposed for the tests of their edges.
    static DropRect hotZone(const DropRect& anchor, bool above);
    static std::pair<double, double> placement(const DropRect& anchor, const DropRect& available, double width,
                                               double height, bool above);
    static bool opensAbove(const DropRect& anchor, const DropRect& screen);

private:
    void updateDrag(bool mouseDown, double x, double y, bool escapePressed);
    void endGesture();
    void refreshAutoClose();
    void checkAutoClose();
    void hidePanel();
    void publish();
    bool featureOn() const;

    DragWindowEnvironment env_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool targeted_ = false;
    std::set<Uuid> jobIDs_;
    std::uint64_t changeCount_ = 0;
    bool pasteboardChanged_ = false;
    bool draggingFiles_ = false;
    bool cancelled_ = false;
    bool retained_ = false;
    bool presetMenuOpen_ = false;
    std::optional<Uuid> pendingBatchID_;
    bool wasProcessing_ = false;
    double lastActivity_ = 0;
    std::optional<DropScheduler::TaskID> timer_;
    std::optional<DropScheduler::TaskID> pendingEnd_;
    // When the button went up in the gesture under way, while the drop may still come.
    std::optional<double> releasedAt_;
    std::optional<DropScheduler::TaskID> idleClose_;
    DropPanelHost* panel_ = nullptr;
};

}  // namespace mirelo::ui
