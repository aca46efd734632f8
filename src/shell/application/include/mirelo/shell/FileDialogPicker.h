// The model's open panels as window-modal file dialogs over a window of the application.
#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/DesktopServices.h"

namespace mirelo::shell {

class FileDialogPicker final : public app::FilePicker {
public:
    // `window` is the dialogs' parent while it is visible; otherwise they open on their own.
    FileDialogPicker(QWidget* window, const app::AppPreferences& preferences)
        : window_(window), preferences_(preferences) {}

    void chooseImages(std::function<void(std::vector<std::filesystem::path>)> chosen) override;
    void chooseFolder(const std::string& prompt,
                      std::function<void(std::optional<std::filesystem::path>)> answer) override;

private:
    QWidget* parent() const;

    QPointer<QWidget> window_;
    const app::AppPreferences& preferences_;
};

}  // namespace mirelo::shell
