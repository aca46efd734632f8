// One line of the job list: thumbnail and name, source size, result, status and the job's two actions.
#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QWidget>

#include "mirelo/ui/main/JobRowContent.h"

namespace mirelo::ui {

class JobRow : public QWidget {
public:
    // The row never changes the job: a button hands its action to `act`, which goes to the model.
    using Act = std::function<void(RowAction, const std::optional<std::filesystem::path>& revealURL)>;

    JobRow(JobRowContent content, std::optional<QImage> thumbnail, Act act, QWidget* parent = nullptr);

    const JobRowContent& content() const { return content_; }

private:
    JobRowContent content_;
};

// The row's picture of a job's thumbnail, straight-alpha RGBA rows top first; absent when there is none.
std::optional<QImage> thumbnailImage(const app::ImageJob& job);

}  // namespace mirelo::ui
