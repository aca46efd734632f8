// The job queue as an item model: one row per job, told of each inserted, changed and removed row.
#pragma once

#include <QAbstractListModel>

#include "mirelo/app/ImageJob.h"
#include "mirelo/ui/main/JobRowContent.h"

namespace mirelo::app {
class QueueState;
}

namespace mirelo::ui {

class JobListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The role that carries a row's job id, as its text form.
    static constexpr int jobIDRole = Qt::UserRole + 1;

    JobListModel(const app::QueueState& queue, RowTexts texts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    // Display: the file name; accessible text: the file name and the status; tooltip: the full path.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const app::ImageJob& job(int row) const;
    // What the row shows, decided from its job as it is now.
    JobRowContent content(int row) const;
    std::optional<std::size_t> rowOf(const Uuid& id) const;
    // Jobs processing now, whose markers turn.
    std::int64_t runningCount() const;
    // The texts changed language: every row says its content again.
    void retext();

private:
    void inserted(int first, int count);
    void aboutToRemove(int first, int count);
    void removed();
    void changed(int row);
    void reset();

    const app::QueueState& queue_;
    RowTexts texts_;
    // The rows the views know of; it moves only between the begin and end announcements.
    int rows_ = 0;
};

}  // namespace mirelo::ui
