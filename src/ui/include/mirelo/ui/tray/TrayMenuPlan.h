// What the tray menu holds, decided from the model's state so it can be checked without a tray.
#pragma once

#include <optional>
#include <string>

#include "mirelo/app/ClipboardBridge.h"

namespace mirelo::ui {

// The model's side of the menu; absent when no model is reachable.
struct TrayModelState {
    bool clipboardEnabled = false;
    std::optional<std::string> clipboardIssue;  // a text key
    std::optional<app::ClipboardResult> clipboardResult;
};

struct TrayMenuPlan {
    std::string openMain;
    std::string settings;
    bool hasModel = false;
    std::string clipboardTitle;
    bool clipboardChecked = false;
    bool clipboardWarning = false;  // the watcher reports a problem
    std::optional<std::string> issueLine;
    std::optional<std::string> resultLine;
    std::string quit;
};

template <typename Texts>
TrayMenuPlan makeTrayMenuPlan(const std::optional<TrayModelState>& model, const Texts& text) {
    TrayMenuPlan plan;
    plan.openMain = text("open_main");
    plan.settings = text("settings");
    plan.quit = text("quit");
    if (!model) return plan;
    plan.hasModel = true;
    plan.clipboardTitle = text("clipboard_compression");
    plan.clipboardChecked = model->clipboardEnabled;
    plan.clipboardWarning = model->clipboardEnabled && model->clipboardIssue.has_value();
    if (model->clipboardIssue) plan.issueLine = text(*model->clipboardIssue);
    if (const auto& result = model->clipboardResult) {
        std::string line = text(result->message);
        if (result->total >= 1) line += " · " + std::to_string(result->completed) + "/" + std::to_string(result->total);
        plan.resultLine = line;
    }
    return plan;
}

}  // namespace mirelo::ui
