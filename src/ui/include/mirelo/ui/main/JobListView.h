// The batch job list: title and summary, the column titles, one row per job, and the queue's footer.
#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "mirelo/app/ImageJob.h"
#include "mirelo/ui/main/JobRow.h"
#include "mirelo/ui/main/MainPresenter.h"

class QProgressBar;
class QVBoxLayout;

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui {

class PillButton;
class TextLabel;

class JobListView : public QWidget {
public:
    struct Actions {
        std::function<void()> addImages;
        std::function<void()> clearJobs;  // runs only once the user confirmed
        // A row's button, with the job it belongs to.
        std::function<void(const Uuid&, RowAction, const std::optional<std::filesystem::path>&)> job;
    };

    JobListView(const app::AppPreferences& preferences, Actions actions, QWidget* parent = nullptr);

    // Shows these jobs, in this order, with the queue's facts; `importing` disables the add button.
    void show(const std::vector<app::ImageJob>& jobs, const QueueFacts& facts, bool importing);

    const std::vector<JobRow*>& rows() const { return rows_; }
    int dividerCount() const { return static_cast<int>(dividers_.size()); }
    PillButton* addButton() const { return add_; }

    // The confirmation before the list is cleared; tests replace it.
    std::function<bool()> confirmClear;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const app::AppPreferences& preferences_;
    Actions actions_;
    TextLabel* title_;
    TextLabel* summary_;
    PillButton* add_;
    QWidget* scroll_;
    QWidget* table_;
    QVBoxLayout* rowsLayout_;
    TextLabel* state_;
    TextLabel* completed_;
    TextLabel* saved_;
    QProgressBar* progress_;
    std::vector<JobRow*> rows_;
    std::vector<QWidget*> dividers_;
};

}  // namespace mirelo::ui
