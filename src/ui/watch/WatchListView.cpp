// Building and refreshing the watch list from the model's watch, preset and queue parts.
#include "mirelo/ui/watch/WatchListView.h"

#include <memory>
#include <optional>
#include <utility>

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/ModelState.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/LanguageChange.h"
#include "mirelo/ui/kit/OverlayScrollBar.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/watch/WatchActions.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "WatchParts.h"

namespace mirelo::ui::watch {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// A text column of a fixed width, leading-aligned.
QVBoxLayout* column(QHBoxLayout* row, QWidget* parent, int width, int spacing) {
    auto* holder = new QWidget(parent);
    if (width > 0) holder->setFixedWidth(width);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    // Each column keeps its own height and sits in the middle of the row.
    holder->setSizePolicy(width > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Maximum);
    row->addWidget(holder, width > 0 ? 0 : 1, Qt::AlignVCenter);
    return stack;
}

// A column of two one-line texts: the first in font 12, the second below it in font 11, secondary.
void addTwoLines(QVBoxLayout* column, QWidget* parent, const QString& first, const QString& second,
                 Qt::TextElideMode secondElide) {
    auto* top = new TextLabel(first, kitFont(12), Theme::primary, parent);
    top->setElideMode(Qt::ElideRight);
    column->addWidget(top);
    auto* bottom = new TextLabel(second, kitFont(11), Theme::secondary, parent);
    bottom->setElideMode(secondElide);
    column->addWidget(bottom);
}

// The name of the row's control that has the window's focus (remembered while a question is open), or
// nothing.
QString focusedControl(const QWidget& row) {
    QWidget* focused = row.window()->focusWidget();
    return focused && row.isAncestorOf(focused) ? focused->objectName() : QString();
}

// Gives the focus to the rebuilt row's control of that name, so a row changing under the keyboard user does
// not send them back to the window's first control.
void refocus(QWidget& row, const QString& name) {
    if (name.isEmpty()) return;
    if (auto* control = row.findChild<QWidget*>(name)) control->setFocus(Qt::OtherFocusReason);
}

}  // namespace

WatchListView::WatchListView(const app::PresetState& presets, const app::WatchState& watches,
                             const app::QueueState& queue, const app::AppPreferences& preferences,
                             WatchActions& actions, QWidget* parent)
    : QWidget(parent), presets_(presets), watches_(watches), queue_(queue), preferences_(preferences),
      presenter_(actions), refresh_(*this, [this] { rebuild(); }) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(48, 34, 48, 0);
    outer->setSpacing(28);

    auto* title = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    auto* heading = new TextLabel({}, kitFont(22, QFont::DemiBold), Theme::primary, this);
    followText(*heading, preferences_, "watch_folders");
    texts->addWidget(heading);
    auto* description = new TextLabel({}, kitFont(12), Theme::secondary, this);
    followText(*description, preferences_, "watch_description");
    description->setMaximumLines(0);
    texts->addWidget(description);
    title->addLayout(texts, 1);
    auto* add = new PillButton(
        {.text = {}, .icon = "plus", .font = kitFont(13), .horizontalPadding = 16, .minimumHeight = 34}, true, this);
    followText(*add, preferences_, "add_folder");
    add->setObjectName(QStringLiteral("addFolder"));
    connect(add, &QAbstractButton::clicked, this, [this] { presenter_.addFolder(); });
    title->addWidget(add, 0, Qt::AlignVCenter);
    outer->addLayout(title);

    auto* table = new QVBoxLayout;
    table->setSpacing(12);
    auto* heads = new QHBoxLayout;
    heads->setContentsMargins(18, 0, 18, 0);
    heads->setSpacing(16);
    const std::pair<const char*, int> titles[] = {
        {"folder", 0}, {"use_preset", 160}, {"status", 145}, {"watch_toggle", 32}, {"actions", 108}};
    for (const auto& [key, width] : titles) {
        auto* head = new TextLabel({}, kitFont(12), Theme::secondary, this);
        followText(*head, preferences_, key);
        head->setElideMode(Qt::ElideRight);
        if (width > 0) head->setFixedWidth(width);
        heads->addWidget(head, width > 0 ? 0 : 1);
    }
    table->addLayout(heads);

    auto* scroll = new QScrollArea(this);
    // Not a stop of its own in the Tab order: the focus goes to the controls inside, which it scrolls to.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Laid inside the card's edge, so the rows keep the width the column titles are set for.
    new OverlayScrollBar(*scroll);
    auto* page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    table_ = new QWidget;
    rowsLayout_ = new QVBoxLayout(table_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    pageColumn->addWidget(new Card(table_, page, 0.25));
    pageColumn->addStretch(1);
    scroll->setWidget(page);
    table->addWidget(scroll, 1);
    outer->addLayout(table, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 36);
    footerCount_ = new TextLabel({}, kitFont(12), Theme::secondary, this);
    footer->addWidget(footerCount_);
    footer->addStretch(1);
    auto* skipNote = new TextLabel({}, kitFont(12), Theme::secondary, this);
    followText(*skipNote, preferences_, "watch_skip_outputs");
    footer->addWidget(skipNote);
    outer->addLayout(footer);

    // A control's own signal may change the model; the rows are rebuilt after that event, never inside it.
    const auto refreshLater = [this] { refresh_.schedule(); };
    connect(&presets_, &app::PresetState::documentChanged, this, refreshLater);
    connect(&watches_, &app::WatchState::watchErrorsChanged, this, refreshLater);
    connect(&watches_, &app::WatchState::watchReadyChanged, this, refreshLater);
    connect(&watches_, &app::WatchState::watchNeedsResumeChanged, this, refreshLater);
    // The jobs count only through their statuses; the queue's one summary a turn is enough.
    connect(&queue_, &app::QueueState::summaryChanged, this, refreshLater);
    refresh();
    // The rows' texts come from the presenter; a new language builds them again.
    onLanguageChange(*this, refreshLater);
}

QList<QWidget*> WatchListView::rows() const {
    QList<QWidget*> found;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* widget = rowsLayout_->itemAt(i)->widget(); widget && widget->objectName() == "watchRow")
            found << widget;
    return found;
}

void WatchListView::refresh() {
    forced_ = true;
    refresh_.runNow();
}

void WatchListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What changed while hidden is shown now.
    if (stale_) refresh_.schedule();
}

void WatchListView::rebuild() {
    // Hidden, the list reads nothing: the jobs of a long batch would be walked for rows no one sees.
    const bool forced = std::exchange(forced_, false);
    if (built_ && !forced && !isVisible()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    WatchListContent next = watchListContent(
        {presets_.document(), watches_.watchErrors(), watches_.watchReady(), watches_.watchNeedsResume(), queue_.jobs()},
        preferences_);
    if (built_ && next == content_) return;
    footerCount_->setText(qt(next.footerCount));
    const bool sameRules = built_ && next.rows.size() == content_.rows.size() &&
                           std::equal(next.rows.begin(), next.rows.end(), content_.rows.begin(),
                                      [](const WatchRowContent& a, const WatchRowContent& b) {
                                          return a.rule.id == b.rule.id && a.divider == b.divider;
                                      });
    if (sameRules) {
        // The same rules in the same order: only the rows whose content changed are made again.
        for (std::size_t i = 0; i < next.rows.size(); ++i) {
            if (next.rows[i] == content_.rows[i]) continue;
            const QString focused = focusedControl(*rowWidgets_[i]);
            QWidget* fresh = buildRow(next.rows[i]);
            std::unique_ptr<QLayoutItem> replaced(rowsLayout_->replaceWidget(rowWidgets_[i], fresh));
            rowWidgets_[i]->deleteLater();
            rowWidgets_[i] = fresh;
            refocus(*fresh, focused);
        }
        content_ = std::move(next);
        return;
    }
    // The rule whose row holds the focus, and which of its controls, so the rebuilt row takes it back.
    std::optional<Uuid> focusedRule;
    QString focused;
    for (std::size_t i = 0; built_ && i < rowWidgets_.size() && focused.isEmpty(); ++i) {
        focused = focusedControl(*rowWidgets_[i]);
        if (!focused.isEmpty()) focusedRule = content_.rows[i].rule.id;
    }
    content_ = std::move(next);
    built_ = true;
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    rowWidgets_.clear();
    for (const WatchRowContent& row : content_.rows) {
        rowWidgets_.push_back(buildRow(row));
        rowsLayout_->addWidget(rowWidgets_.back());
        if (row.divider) rowsLayout_->addWidget(new DividerLine(table_));
        if (!focused.isEmpty() && row.rule.id == focusedRule) refocus(*rowWidgets_.back(), focused);
    }
}

QWidget* WatchListView::buildRow(const WatchRowContent& content) {
    auto* rowWidget = new QWidget(table_);
    rowWidget->setObjectName(QStringLiteral("watchRow"));
    rowWidget->setMinimumHeight(100);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(16);
    const WatchRule rule = content.rule;

    auto* symbol = new SymbolView("folder", symbolSize(25), rowWidget);
    symbol->setFixedWidth(30);
    row->addWidget(symbol);

    addTwoLines(column(row, rowWidget, 0, 10), rowWidget, qt(content.folderName), qt(rule.folderPath),
                Qt::ElideMiddle);
    addTwoLines(column(row, rowWidget, 160, 9), rowWidget, qt(content.presetLabel), qt(content.presetSummary),
                Qt::ElideRight);

    auto* status = column(row, rowWidget, 145, 8);
    auto* statusLine = new TextLabel(qt(content.status), kitFont(12),
                                     content.statusIsSuccess ? Theme::success : Theme::secondary, rowWidget);
    statusLine->setObjectName(QStringLiteral("status"));
    status->addWidget(statusLine);
    if (content.error) {
        auto* error = new TextLabel(qt(*content.error), kitFont(10), Theme::primary, rowWidget);
        error->setMaximumLines(0);
        error->setObjectName(QStringLiteral("error"));
        status->addWidget(error);
        auto* buttons = new QHBoxLayout;
        auto* retry = new TextHoverButton({.text = qt(preferences_.text("retry")), .font = kitFont(11)}, rowWidget);
        retry->setObjectName(QStringLiteral("retry"));
        connect(retry, &QAbstractButton::clicked, this, [this, rule] { presenter_.press(rule, WatchRowControl::retry); });
        auto* restore =
            new TextHoverButton({.text = qt(preferences_.text("restore_folder")), .font = kitFont(11)}, rowWidget);
        restore->setObjectName(QStringLiteral("restoreFolder"));
        connect(restore, &QAbstractButton::clicked, this,
                [this, rule] { presenter_.press(rule, WatchRowControl::restoreFolder); });
        buttons->addWidget(retry);
        buttons->addWidget(restore);
        buttons->addStretch(1);
        status->addLayout(buttons);
    } else {
        auto* completed = new TextLabel(qt(content.completed), kitFont(11), Theme::secondary, rowWidget);
        completed->setObjectName(QStringLiteral("completed"));
        status->addWidget(completed);
    }

    auto* toggle = new presets::SmallSwitch(qt(content.switchName), rowWidget);
    toggle->setObjectName(QStringLiteral("switch"));
    toggle->setChecked(content.switchOn);
    connect(toggle, &QAbstractButton::clicked, this, [this, rule](bool on) { presenter_.setSwitch(rule, on); });
    auto* toggleBox = new QWidget(rowWidget);
    toggleBox->setFixedWidth(32);
    auto* toggleRow = new QHBoxLayout(toggleBox);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->addWidget(toggle, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(toggleBox);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    const std::tuple<const char*, const char*, WatchRowControl> controls[] = {
        {"slider.horizontal.3", "edit_watch", WatchRowControl::edit},
        {"folder", "reveal", WatchRowControl::reveal},
        {"xmark", "remove_watch", WatchRowControl::remove}};
    for (const auto& [icon, help, control] : controls) {
        auto* button = new IconButton(icon, qt(preferences_.text(help)), rowWidget);
        button->setObjectName(QString::fromLatin1(help));
        connect(button, &QAbstractButton::clicked, this, [this, rule, control = control] {
            presenter_.press(rule, control);
            if (control == WatchRowControl::remove) askRemoval();
        });
        actions->addWidget(button);
    }
    row->addLayout(actions);
    return rowWidget;
}

void WatchListView::askRemoval() {
    if (confirmation_) return;
    auto* box = new QMessageBox(QMessageBox::Warning, qt(preferences_.text("remove_watch_note")),
                                qt(preferences_.text("remove_watch_note")), QMessageBox::NoButton, this);
    QPushButton* remove = box->addButton(qt(preferences_.text("remove_watch")), QMessageBox::DestructiveRole);
    // Return keeps the rule: the destructive choice takes a deliberate press.
    box->setDefaultButton(box->addButton(qt(preferences_.text("cancel")), QMessageBox::RejectRole));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // Confirming removes the rule whose control opened the box; any other way out only clears it.
    connect(box, &QDialog::finished, this, [this, box, remove] {
        if (box->clickedButton() == remove)
            presenter_.confirmRemoval();
        else
            presenter_.dismissRemoval();
    });
    confirmation_ = box;
    keepOnScreen(*box);
    box->open();
}

}  // namespace mirelo::ui::watch
