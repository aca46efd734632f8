// The main window's structure, its binding to the model's queue and preset state, and its drop target.
#include "mirelo/ui/main/MainWindow.h"

#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/LanguageChange.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/Segments.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/main/EmptyDropAnimation.h"
#include "mirelo/ui/main/JobListView.h"
#include "mirelo/ui/main/UpdateVersionSource.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "mirelo/ui/presets/PresetStore.h"
#include "mirelo/ui/watch/WatchActions.h"
#include "mirelo/ui/watch/WatchEditorSheet.h"
#include "mirelo/ui/watch/WatchListView.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

namespace mirelo::ui {
namespace {

// Builds the main window and keeps it in step with the model. Model signals lead to refresh, which
// collects the facts, has mainLayout judge them and applies the result to the widgets; preset rows
// and the update button have refreshes of their own. User actions go to the model or the watch
// actions, and the window changes when their signals come back. A drop is checked, turned into
// paths and sent to an import or a new watch. Sheets and the notice open without blocking, and
// closing them clears the model state that called for them.
QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The update source may be null and is tested before use. The model is kept by reference and must
// outlive the window. The refresh functions use the widgets without null tests, so the whole tree
// is built before the first of them runs.
MainWindow::MainWindow(app::AppModel& model, const app::AppPreferences& preferences, UpdateVersionSource* updates,
                       bool reduceMotion, QWidget* parent)
    : QWidget(parent),
      model_(model),
      preferences_(preferences),
      updates_(updates),
      presetStore_(std::make_unique<presets::ModelPresetStore>(model)),
      watchActions_(std::make_unique<watch::ModelWatchActions>(model)) {
    // Set before the widgets exist; both the empty watch page's button and a folder drop go
    // through this member, and both test it for being empty first.
    beginAddWatch = [this](const std::optional<std::filesystem::path>& folder) {
        watchActions_->beginAddWatch(folder);
    };
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setMinimumSize(900, 650);
    resize(defaultSize);
    setWindowTitle(QStringLiteral("Mirelo"));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildHeader());
    folderScanRow_ = buildFolderScanRow();
    stack->addWidget(folderScanRow_);
    resumeBanner_ = buildResumeBanner();
    stack->addWidget(resumeBanner_);

    content_ = new QStackedWidget(this);
    batchEmpty_ = buildBatchEmpty(reduceMotion);
    content_->addWidget(batchEmpty_);
    jobListPage_ = new QWidget(content_);
    auto* padded = new QVBoxLayout(jobListPage_);
    padded->setContentsMargins(48, 30, 48, 0);
    jobList_ =
        new JobListView(model_.queueState(), preferences_,
                        {.addImages = [this] { model_.chooseImages(); },
                         .clearJobs = [this] { model_.clearJobs(); },
                         .job =
                             [this](const Uuid& id, RowAction action, const std::optional<std::filesystem::path>& url) {
                                 // Revealing works on the URL the row hands over, while retry and
                                 // remove go by the job's id.
                                 switch (action) {
                                     case RowAction::reveal: model_.revealURL(url); break;
                                     case RowAction::retry: model_.retry(id); break;
                                     case RowAction::remove: model_.remove(id); break;
                                 }
                             }},
                        jobListPage_);
    padded->addWidget(jobList_);
    content_->addWidget(jobListPage_);
    watchEmpty_ = buildWatchEmpty();
    content_->addWidget(watchEmpty_);
    watchList_ = new watch::WatchListView(model_.presetState(), model_.watchState(), model_.queueState(),
                                          preferences_, *watchActions_, content_);
    content_->addWidget(watchList_);
    // The stretch of 1 gives the pages the height left over by the header, strips and preset bar.
    stack->addWidget(content_, 1);
    presetBar_ = buildPresetBar();
    stack->addWidget(presetBar_);

    // Each part of the window follows the part of the model it shows: the rows follow the queue row by row,
    // the rest takes the queue's one summary a turn.
    const auto& queue = model_.queueState();
    // These signals share one refresh that recomputes the whole layout, so it doesn't matter which
    // of them comes first.
    connect(&queue, &app::QueueState::summaryChanged, this, &MainWindow::refresh);
    connect(&queue, &app::QueueState::pausedChanged, this, &MainWindow::refresh);
    connect(&queue, &app::QueueState::importingChanged, this, &MainWindow::refresh);
    connect(&queue, &app::QueueState::folderScanCountChanged, this, &MainWindow::refresh);
    connect(&model_.presetState(), &app::PresetState::documentChanged, this, [this] {
        // The document holds the watches as well as the presets, so a change can also switch
        // between the watch list and its empty page; hence the second refresh.
        refreshPresets();
        refresh();
    });
    connect(&model_, &app::AppModel::showPresetChanged, this, [this] {
        // Closing the editor sets the flag back to false, and that change must not open another
        // sheet.
        if (model_.showPreset()) openPresetEditor();
    });
    connect(&model_, &app::AppModel::messageChanged, this, &MainWindow::showNotice);
    connect(&model_.watchState(), &app::WatchState::editingWatchChanged, this, &MainWindow::presentWatchEditor);
    if (updates_) updates_->observe([this] { refreshUpdate(); });
    // The texts set at build time follow the language by themselves; those the model's state picks are
    // picked again (the rows say theirs again on their own).
    onLanguageChange(*this, [this] {
        refreshPresets();
        refreshUpdate();
        refresh();
    });

    refreshPresets();
    refreshUpdate();
    refresh();
    // What the start-up found (an unreadable journal, a drop the last run did not save) is told once the
    // window is up.
    if (model_.message()) QTimer::singleShot(0, this, &MainWindow::showNotice);
}

// Defined here, where the store and actions held by unique_ptr are complete types, which deleting
// them requires.
MainWindow::~MainWindow() = default;

void MainWindow::setWatchMode(bool watch) {
    if (watch_ == watch) return;
    // The segments read the mode back through a getter on watch_, so the field has to change
    // before they refresh.
    watch_ = watch;
    modes_->refresh();
    refresh();
}

void MainWindow::refresh() {
    const auto& queue = model_.queueState();
    const bool waiting = model_.waitingForResume();
    // The mode is the window's own state; the other facts are read afresh from the model each
    // time, so nothing here depends on what an earlier refresh saw.
    layout_ = mainLayout({.watch = watch_,
                          .hasWatches = !model_.presetState().document().watches.empty(),
                          .hasJobs = !queue.jobs().empty(),
                          .waitingForResume = waiting,
                          .importing = queue.importing(),
                          .folderScanCount = queue.folderScanCount()});
    folderScanRow_->setVisible(layout_.folderScanRow);
    // The strip is shown only when there is a count, so without one the old text can stay: nobody
    // sees it.
    if (queue.folderScanCount()) {
        // The text is a format with one integer; our own code puts the number in.
        QString format = qt(preferences_.text("folder_scan_progress"));
        format.replace(QStringLiteral("%d"), QString::number(*queue.folderScanCount()));
        folderScanText_->setText(format);
    }
    resumeBanner_->setVisible(layout_.resumeBanner);
    presetBar_->setVisible(layout_.presetBar);
    // Both empty pages are updated, including the one not on show, so switching the mode finds its
    // button and spinner already right.
    chooseButton_->setEnabled(layout_.emptyStateActionEnabled);
    emptyProgress_->setVisible(layout_.emptyStateProgress);
    addWatchButton_->setEnabled(layout_.emptyStateActionEnabled);
    watchEmptyProgress_->setVisible(layout_.emptyStateProgress);
    switch (layout_.content) {
        case MainContent::batchEmpty: content_->setCurrentWidget(batchEmpty_); break;
        case MainContent::jobList:
            // The summary is handed over before the page is brought up, so the list doesn't appear
            // with old totals. While another page is on show it gets no summary; the refresh that
            // brings it back supplies one.
            jobList_->showSummary({.paused = queue.paused(),
                                   .busy = model_.isBusy(),
                                   .waitingForResume = waiting,
                                   .completed = queue.tally().completed,
                                   .savedBytes = queue.tally().savedBytes,
                                   .total = static_cast<std::int64_t>(queue.jobs().size()),
                                   .ended = queue.tally().ended,
                                   .outputs = queue.tally().outputs,
                                   .startable = queue.tally().waiting},
                                  queue.importing());
            content_->setCurrentWidget(jobListPage_);
            break;
        case MainContent::watchList: content_->setCurrentWidget(watchList_); break;
        case MainContent::watchEmpty: content_->setCurrentWidget(watchEmpty_); break;
    }
}

void MainWindow::refreshPresets() {
    picks_ = presetPicks(model_.presetState().document(), preferences_);
    std::vector<PopupMenuOption> options;
    // The action captures the preset's id, not its row, so it still selects the right preset if
    // the order has changed since the menu was built.
    for (const auto& pick : picks_)
        options.push_back({qt(pick.title), pick.selected, [this, id = pick.id] { model_.select(id); }});
    presetPicker_->setGroups({std::move(options)});
    // The label takes the model's current preset rather than the marked row, so it has a title
    // even if the list is empty.
    presetLabel_->setText(qt(presetTitle(model_.preset(), preferences_)));
    presetPicker_->setAccessibleName(presetLabel_->text());
}

void MainWindow::refreshUpdate() {
    // A null source and an empty version end the same way: the button is hidden.
    const std::string version = updates_ ? updates_->availableVersion() : std::string();
    update_->setVisible(!version.empty());
    update_->setText(qt(version));
    // The button's size hint is measured from its text, so the layout has to be told to ask for it
    // again when the version changes.
    update_->updateGeometry();
    update_->setAccessibleName(qt(preferences_.text("check_updates") + " " + version));
}

void MainWindow::setDragOver(bool over) {
    dragOver_ = over;
    animation_->setTargeted(over);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Entering checks just that URLs are present; whether they name local files is settled at the
    // drop by dropPath.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    setDragOver(true);
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent*) { setDragOver(false); }

void MainWindow::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be taken off here, whether the
    // drop is taken or refused.
    setDragOver(false);
    if (takeDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool MainWindow::takeDrop(const QList<QUrl>& urls) {
    // A refusal comes before any state changes, so the drop is ignored and the reading flag stays
    // as it was.
    if (!acceptsDrop(readingDrop_, watch_, model_.queueState().importing())) return false;
    readingDrop_ = true;
    // What the drop goes to is fixed now; later changes of the mode or preset do not move it.
    const bool watch = watch_;
    const Preset preset = model_.preset();
    const ProcessingOptions options = preferences_.processingOptions();
    // One slot per URL, in drop order: three URLs with a web link in the middle come out as the
    // first and third paths.
    DropCollector collector(static_cast<std::size_t>(urls.size()));
    for (qsizetype i = 0; i < urls.size(); ++i) collector.fill(static_cast<std::size_t>(i), dropPath(urls[i]));
    finishDrop(collector.paths(), watch, preset, options);
    // True means the drop was taken, even if none of its URLs gave a path; in watch mode that case
    // ends in the "watch_one_folder" message.
    return true;
}

void MainWindow::finishDrop(std::vector<std::filesystem::path> paths, bool watch, const Preset& preset,
                            const ProcessingOptions& options) {
    // Lowered before the paths are passed on, so a drop that arrives from then on is no longer
    // turned away as one being read.
    readingDrop_ = false;
    if (!watch) {
        // One fresh id covers the whole drop, however many paths it brought.
        model_.importImages(paths, preset, options, Uuid::random());
        return;
    }
    const WatchDrop drop = watchDrop(paths);
    if (drop.folder) {
        if (beginAddWatch) beginAddWatch(drop.folder);
    } else {
        // The message reaches the user by way of messageChanged and showNotice, not by a dialog
        // opened here.
        model_.setMessage(drop.messageKey);
    }
}

void MainWindow::openPresetEditor() {
    auto* sheet = new presets::PresetEditorSheet(*presetStore_, preferences_, std::nullopt, this);
    // open() returns at once, so the sheet outlives this function and deletes itself when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] { model_.setShowPreset(false); });
    sheet->open();
}

// Null while no rule is being edited: the pointer is cleared both when a sheet is replaced and
// when it finishes.
watch::WatchEditorSheet* MainWindow::watchEditor() const { return watchSheet_; }

// One sheet per rule identity: another rule replaces the open sheet, and only the sheet shown clears the
// model's rule when it closes.
void MainWindow::presentWatchEditor() {
    const auto& editing = model_.watchState().editingWatch();
    // The open sheet is known by its rule's id, so a signal for the rule already on show can leave
    // the sheet, and what was typed into it, alone.
    const std::optional<Uuid> shown = watchSheet_ ? std::optional<Uuid>(watchSheet_->ruleID()) : std::nullopt;
    const auto change = watch::editorSheetChange(shown, editing);
    if (change == watch::EditorSheetChange::keep) return;
    if (watchSheet_) {
        // Disconnected before closing: with rule A open and B requested, A's finished handler
        // would otherwise set the model's rule to none and lose B.
        watchSheet_->disconnect(this);
        watchSheet_->close();
        watchSheet_ = nullptr;
    }
    // The code below reads the rule through *editing, so a change that has no rule to show must
    // stop here.
    if (change == watch::EditorSheetChange::close) return;
    auto* sheet = new watch::WatchEditorSheet(
        *editing, model_.presetState(), preferences_, *watchActions_,
        [this](const Uuid& presetID, QWidget* over) -> QDialog* {
            // This editor sits over the widget that asked for it and is returned to the caller. It
            // is opened directly, without the model's showPreset flag, and deletes itself on
            // closing, so the returned pointer is good only until then.
            auto* editor = new presets::PresetEditorSheet(*presetStore_, preferences_, presetID, over);
            editor->setAttribute(Qt::WA_DeleteOnClose);
            editor->setWindowModality(Qt::WindowModal);
            editor->open();
            return editor;
        },
        this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] {
        // Cleared before the model is told, because that change can lead straight back into
        // presentWatchEditor, which must then find no open sheet.
        watchSheet_ = nullptr;
        watchActions_->setEditingWatch(std::nullopt);
    });
    // Stored before opening, so a signal that arrives from here on compares against this sheet and
    // does not build a second.
    watchSheet_ = sheet;
    sheet->open();
}

void MainWindow::showNotice() {
    // Closing the notice empties the message, and that change leads back here; an empty message
    // must open nothing.
    if (!model_.message()) return;
    const QString text = qt(preferences_.readableError(*model_.message()));
    // A message that arrives while the notice is open replaces its text, so Done clears what was read.
    if (notice_) {
        notice_->setText(text);
        return;
    }
    // Created with no standard button, so the translated one added below is its sole button.
    auto* box = new QMessageBox(QMessageBox::Information, qt(preferences_.text("notice")), text,
                                QMessageBox::NoButton, this);
    box->setObjectName("notice");
    box->addButton(qt(preferences_.text("done")), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Any way the notice closes clears the message.
    connect(box, &QDialog::finished, this, [this] { model_.setMessage(std::nullopt); });
    notice_ = box;
    keepOnScreen(*box);
    box->open();
}

}  // namespace mirelo::ui
