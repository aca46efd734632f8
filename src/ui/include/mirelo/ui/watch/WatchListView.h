// The watch list: a title with the add button, column titles, one row per rule in a rounded table, a footer.
#pragma once

#include <vector>

#include <QPointer>
#include <QWidget>

#include "mirelo/ui/kit/DeferredCall.h"
#include "mirelo/ui/watch/WatchListPresenter.h"

class QMessageBox;
class QVBoxLayout;

namespace mirelo::app {
class AppPreferences;
class PresetState;
class QueueState;
class WatchState;
}  // namespace mirelo::app

namespace mirelo::ui {
class TextLabel;
}

namespace mirelo::ui::watch {

class WatchListView : public QWidget {
public:
    WatchListView(const app::PresetState& presets, const app::WatchState& watches, const app::QueueState& queue,
                  const app::AppPreferences& preferences, WatchActions& actions, QWidget* parent = nullptr);

    const WatchListContent& content() const { return content_; }
    WatchListPresenter& presenter() { return presenter_; }
    // The row widget of each rule, in document order, for tests.
    QList<QWidget*> rows() const;
    // The removal confirmation while it is open.
    QMessageBox* confirmation() const { return confirmation_; }
    // Redraws from the model now rather than after the current event.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* buildRow(const WatchRowContent& row);
    void askRemoval();

    const app::PresetState& presets_;
    const app::WatchState& watches_;
    const app::QueueState& queue_;
    const app::AppPreferences& preferences_;
    WatchListPresenter presenter_;
    WatchListContent content_;
    bool built_ = false;
    bool stale_ = false;
    bool forced_ = false;
    std::vector<QWidget*> rowWidgets_;
    DeferredCall refresh_;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* table_ = nullptr;
    TextLabel* footerCount_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

}  // namespace mirelo::ui::watch
