// Fakes for the drop window's controller: global input, model, panel, and a clock with hand-fired timers.
#pragma once

#include <filesystem>
#include <map>
#include <optional>

#include "mirelo/ui/dropwindow/DragWindowController.h"

namespace mirelo::ui::testing {

// Lets tests run the drop window's controller without a display. The input and model fakes answer
// from public fields that a test sets, while the panel and the model record what the controller
// asks of them. Timed work runs only inside ManualClock::advance(), on the caller's thread, so a
// changed field takes effect when a due task or a direct call makes the controller read it.
class FakeInput : public platform::GlobalInput {
public:
    platform::PointerReading reading;
    bool escape = false;
    std::uint64_t changes = 0;
    // A drag of a plain folder, or of nothing droppable.
    bool files = true;

    platform::PointerReading pointer() override { return reading; }
    bool escapeDown() override { return escape; }
    std::uint64_t dragChangeCount() override { return changes; }
    std::optional<std::string> draggedFileList() override {
        if (!files) return std::nullopt;
        // The temporary folder exists on the machine, so a check against the disk finds a real
        // folder.
        return std::string("file://") + std::filesystem::temp_directory_path().string() + "\r\n";
    }
    bool compositorRunning() override { return true; }
    std::optional<platform::WindowFrame> windowFrame(std::uint64_t) override { return std::nullopt; }
    void pump() override {}
    int eventDescriptor() const override { return -1; }
};

class FakeModel : public DropWindowModel {
public:
    bool importingNow = false;
    bool busyNow = false;
    bool asks = false;
    bool presetEditor = false;
    bool message = false;
    std::vector<DropJobState> jobs;
    std::vector<std::vector<std::filesystem::path>> imports;
    std::function<void()> onImport;
    // Jobs the next import creates, each active until the test says otherwise.
    int jobsPerImport = 1;

    bool importing() const override { return importingNow; }
    // A running import counts as busy too, so setting importingNow changes both answers.
    bool busy() const override { return busyNow || importingNow; }
    std::vector<DropJobState> jobStates() const override { return jobs; }
    bool currentPresetAsks() const override { return asks; }
    bool showsPresetEditor() const override { return presetEditor; }
    bool hasMessage() const override { return message; }
    void importFiles(const std::vector<std::filesystem::path>& files, const Uuid& batch) override {
        // The hook runs before the new jobs are added, so it sees the model as it was before the
        // import.
        if (onImport) onImport();
        imports.push_back(files);
        // The jobs carry the caller's batch id, which ties them to the drop that made them.
        for (int i = 0; i < jobsPerImport; ++i) jobs.push_back({Uuid::random(), batch, true});
    }
    // Sends no notice: a test calls the controller's modelChanged() afterwards.
    void finishAll() {
        for (auto& job : jobs) job.active = false;
    }
};

class FakePanel : public DropPanelHost {
public:
    bool shown = false;
    double left = 0;
    double top = 0;
    // Counts calls of showAt(), so a panel that stayed up can be told from one shown again.
    int showCount = 0;

    double width() const override { return 340; }
    double height() const override { return 380; }
    bool visible() const override { return shown; }
    DropRect frame() const override { return {left, top, 340, 380}; }
    void showAt(double x, double y) override {
        left = x;
        top = y;
        shown = true;
        ++showCount;
    }
    void hide() override { shown = false; }
    void refresh() override {}
};

// Time moves only when the test advances it; due tasks then run in order.
class ManualClock : public DropScheduler {
public:
    double time = 1000;

    TaskID after(double seconds, std::function<void()> task) override {
        // Ids start at 1, so 0 is not handed out. An interval of 0 marks a task that runs once.
        tasks_[++next_] = {time + seconds, 0, std::move(task)};
        return next_;
    }
    TaskID every(double seconds, std::function<void()> task) override {
        tasks_[++next_] = {time + seconds, seconds, std::move(task)};
        return next_;
    }
    void cancel(TaskID id) override { tasks_.erase(id); }
    bool pending(TaskID id) const { return tasks_.contains(id); }
    std::size_t count() const { return tasks_.size(); }

    void advance(double seconds) {
        const double end = time + seconds;
        while (true) {
            auto due = tasks_.end();
            for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
                // The small tolerance lets a task run when repeated adding of intervals has put
                // its time a rounding error past the end. The strict comparison gives tasks with
                // equal times to the lower id, that is, the one added first.
                if (it->second.due <= end + 1e-9 && (due == tasks_.end() || it->second.due < due->second.due)) due = it;
            }
            if (due == tasks_.end()) break;
            // Callbacks see the time their task was due, and max() keeps the clock from going
            // back.
            time = std::max(time, due->second.due);
            // The task is copied, and its entry moved on or erased, before it runs, since it may
            // cancel itself or add others. The search then starts afresh. With every(2) at 1000,
            // advance(5) runs it at 1002 and 1004, leaves it due at 1006 and ends at 1005.
            auto task = due->second.run;
            if (due->second.interval > 0) {
                due->second.due += due->second.interval;
            } else {
                tasks_.erase(due);
            }
            task();
        }
        time = end;
    }

private:
    struct Task {
        double due;
        double interval;
        std::function<void()> run;
    };
    std::map<TaskID, Task> tasks_;
    TaskID next_ = 0;
};

}  // namespace mirelo::ui::testing
