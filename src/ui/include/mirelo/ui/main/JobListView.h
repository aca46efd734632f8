// The batch job list: title and summary, the column titles, the queue as a list of painted rows, and the
// queue's footer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "mirelo/ui/main/JobRowContent.h"
#include "mirelo/ui/main/MainPresenter.h"

class QListView;
class QProgressBar;

namespace mirelo::app {
class AppPreferences;
class QueueState;
}  // namespace mirelo::app

namespace mirelo::ui {

class JobListModel;
class JobThumbnails;
class PillButton;
class TextLabel;

class JobListView : public QWidget {
public:
    struct Actions {
        std::function<void()> addImages;
        std::function<void()> clearJobs;  // runs only once the user confirmed
        // A row's button (or key), with the job it belongs to.
        std::function<void(const Uuid&, RowAction, const std::optional<std::filesystem::path>&)> job;
    };

    JobListView(const app::QueueState& queue, const app::AppPreferences& preferences, Actions actions,
                QWidget* parent = nullptr);
    ~JobListView() override;

    // Shows the queue's facts in the title and footer; `importing` disables the add button. The rows follow
    // the queue by themselves.
    void showSummary(const QueueFacts& facts, bool importing);

    int rowCount() const;
    QListView* list() const { return list_; }
    JobListModel& model() const { return *model_; }
    JobThumbnails& thumbnails() const { return *thumbnails_; }
    PillButton* addButton() const { return add_; }
    // The column titles, in order, for alignment checks.
    const std::vector<QWidget*>& columnTitles() const { return titles_; }

    // The confirmation before the list is cleared; tests replace it.
    std::function<bool()> confirmClear;

private:
    const app::QueueState& queue_;
    const app::AppPreferences& preferences_;
    Actions actions_;
    std::unique_ptr<JobThumbnails> thumbnails_;
    JobListModel* model_;
    QListView* list_;
    TextLabel* title_;
    TextLabel* summary_;
    PillButton* add_;
    TextLabel* state_;
    TextLabel* completed_;
    TextLabel* saved_;
    QProgressBar* progress_;
    std::vector<QWidget*> titles_;
};

}  // namespace mirelo::ui
