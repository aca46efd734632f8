// The queue's list model: follows the queue's row signals one by one, and never the whole list.
#include "mirelo/ui/main/JobListModel.h"

#include "mirelo/app/ModelState.h"

namespace mirelo::ui {

// Presents the queue's jobs to Qt's views without copying them: texts are read from the queue when
// asked for, and only the row count is kept here. The queue's signals are passed on as the
// matching begin and end calls, and the count changes between them, so views see it move in step
// with what they are told. Removal takes two signals, which must arrive as a pair.
JobListModel::JobListModel(const app::QueueState& queue, RowTexts texts, QObject* parent)
    : QAbstractListModel(parent), queue_(queue), texts_(std::move(texts)),
      rows_(static_cast<int>(queue.jobs().size())) {
    connect(&queue_, &app::QueueState::rowsInserted, this, &JobListModel::inserted);
    connect(&queue_, &app::QueueState::rowsAboutToBeRemoved, this, &JobListModel::aboutToRemove);
    connect(&queue_, &app::QueueState::rowsRemoved, this, &JobListModel::removed);
    connect(&queue_, &app::QueueState::rowChanged, this, &JobListModel::changed);
    connect(&queue_, &app::QueueState::jobsReset, this, &JobListModel::reset);
}

int JobListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

const app::ImageJob& JobListModel::job(int row) const { return queue_.jobs()[static_cast<std::size_t>(row)]; }

JobRowContent JobListModel::content(int row) const { return jobRowContent(job(row), texts_); }

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    // Both counts are checked because this model's count and the queue's size can differ while a
    // change is being announced.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= static_cast<int>(queue_.jobs().size()))
        return {};
    const app::ImageJob& listed = job(index.row());
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(listed.source.filename().string());
        case Qt::AccessibleTextRole: {
            const std::string status = texts_.text(statusKey(listed));
            return QString::fromStdString(listed.source.filename().string() + ", " + status);
        }
        case Qt::ToolTipRole: return QString::fromStdString(listed.source.string());
        case jobIDRole: return QString::fromStdString(listed.id.string());
        default: return {};
    }
}

std::optional<std::size_t> JobListModel::rowOf(const Uuid& id) const {
    const auto row = queue_.rowOf(id);
    // A job the views have not been told about yet counts as absent, so callers never get a row
    // outside the model.
    if (!row || static_cast<int>(*row) >= rows_) return std::nullopt;
    return row;
}

std::int64_t JobListModel::runningCount() const { return queue_.tally().processing; }

void JobListModel::retext() {
    // Marks all rows as changed, so a listener that keeps something derived from their texts, such
    // as a height, works it out again. An empty list has no last row to name.
    if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1));
}

void JobListModel::inserted(int first, int count) {
    beginInsertRows({}, first, first + count - 1);
    rows_ += count;
    endInsertRows();
}

// Views may still read the leaving rows during beginRemoveRows, so the count drops after it;
// removed() closes the change.
void JobListModel::aboutToRemove(int first, int count) {
    beginRemoveRows({}, first, first + count - 1);
    rows_ -= count;
}

void JobListModel::removed() { endRemoveRows(); }

void JobListModel::changed(int row) {
    // A change to a row not announced yet is dropped, as the views will read that row when it is
    // inserted.
    if (row < rows_) emit dataChanged(index(row), index(row));
}

void JobListModel::reset() {
    beginResetModel();
    rows_ = static_cast<int>(queue_.jobs().size());
    endResetModel();
}

}  // namespace mirelo::ui
