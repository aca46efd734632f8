// Building the watch editor sheet from its draft and the preset document, and its folder chooser and save.
#include "mirelo/ui/watch/WatchEditorSheet.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/app/ModelState.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/EasedAmount.h"
#include "mirelo/ui/kit/FolderChooser.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/SettingRow.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/watch/WatchActions.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "WatchParts.h"

namespace mirelo::ui::watch {
namespace {

// Reads the bytes as UTF-8, as QString::fromStdString does.
QString qt(const std::string& text) { return QString::fromStdString(text); }

// The preset menu's label: the preset title and the up-down chevron on a round tile that lightens while
// the pointer is over the menu.
class PresetMenuLabel : public QWidget {
public:
    PresetMenuLabel(const QString& title, QWidget* parent) : QWidget(parent), hover_(*this, 120) {
        auto* row = new QHBoxLayout(this);
        // The title keeps 10 of space before the 22-wide tile painted at the right edge.
        row->setContentsMargins(0, 0, 10 + 22, 0);
        auto* text = new TextLabel(title, kitFont(13), Theme::primary, this);
        // Eliding in the middle keeps both ends of a long title readable: the preset's name at the
        // start and the end of its summary.
        text->setElideMode(Qt::ElideMiddle);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(text, 1);
        setMinimumHeight(32);
        // Mouse events pass through the label to the menu control around it. The label therefore
        // can't rely on its own hover, and follow() ties the tile to the control instead.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void follow(QWidget* control) { hover_.followHover(*control); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        // The tile sits flush right and is centred vertically: in a label 200 wide and 32 high it
        // starts at x 178, y 5.
        const QRectF circle(width() - 22, height() / 2.0 - 11, 22, 22);
        painter.setPen(Qt::NoPen);
        // The factor falls from 1.0 at a hover value of 0 to 0.65 at a value of 1.
        painter.setBrush(theme.color(Theme::selected, 1.0 - 0.35 * hover_.value()));
        painter.drawEllipse(circle);
        const double size = symbolSize(10);
        const QRectF symbol(circle.center().x() - size / 2, circle.center().y() - size / 2, size, size);
        Icons::installed().paint(painter, "chevron.up.chevron.down", symbol, theme.color(Theme::primary));
    }

private:
    EasedAmount hover_;
};

// A card around content padded the same on every side.
Card* paddedCard(QLayout* content, int padding, QWidget* parent) {
    auto* inside = new QWidget;
    content->setContentsMargins(padding, padding, padding, padding);
    // setLayout moves the widgets already in the layout under this inner widget, so callers may
    // create them with another parent first.
    inside->setLayout(content);
    return new Card(inside, parent);
}

}  // namespace

// The sheet keeps references to the presets, preferences and actions, so all three must outlive
// it. The rule's id is copied before the rule is moved into the draft, which relies on ruleID_
// being declared before state_. The draft is shared so that a save still under way can hold a weak
// pointer to it.
WatchEditorSheet::WatchEditorSheet(WatchRule rule, const app::PresetState& presets,
                                   const app::AppPreferences& preferences, WatchActions& actions,
                                   OpenPresetEditor openPresetEditor, QWidget* parent)
    : QDialog(parent),
      presets_(presets),
      preferences_(preferences),
      actions_(actions),
      openPresetEditor_(std::move(openPresetEditor)),
      ruleID_(rule.id),
      state_(std::make_shared<WatchEditorState>(std::move(rule))),
      rebuild_(*this, [this] { rebuild(); }) {
    setObjectName(QStringLiteral("watchEditor"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);
    setFont(kitFont(13));
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    // The dialog takes its size from its content, so it grows and shrinks as a rebuild adds or
    // drops the note, the output card or the error line, and the user can't resize it.
    body_->setSizeConstraint(QLayout::SetFixedSize);
    // The preset titles, the selected preset's save mode and the add or edit wording all come from
    // the document, so any change to it calls for a rebuild.
    connect(&presets_, &app::PresetState::documentChanged, this, &WatchEditorSheet::scheduleRebuild);
    // The first build runs at once rather than being scheduled, so the sheet already has its
    // content when it is placed on the screen.
    rebuild();
    keepOnScreen(*this);
}

void WatchEditorSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::of(*this).color(Theme::card));
}

// Escape closes the sheet even during a save. Return and Enter start a save from wherever the key
// reaches the sheet, and are swallowed while one is running, so they never fall through to
// QDialog's own handling.
void WatchEditorSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!state_->saving()) save();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A button's own click may rebuild the sheet; the rebuild runs after that event, never inside it.
void WatchEditorSheet::scheduleRebuild() { rebuild_.schedule(); }

// Replaces the whole page instead of updating widgets in place. Whatever exists only in a widget
// is lost here, so anything that must survive belongs in state_.
void WatchEditorSheet::rebuild() {
    // Refreshed first, because the build methods below read content_ rather than working out the
    // texts themselves.
    content_ = state_->content(presets_.document(), preferences_);
    if (current_) {
        // A hidden widget takes no room in a layout, so the old page stops counting at once,
        // although it is deleted only when control returns to the event loop.
        current_->hide();
        current_->deleteLater();
    }
    auto* page = new QWidget(this);
    page->setFixedWidth(520);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(24);
    column->addWidget(new TextLabel(qt(content_.title), kitFont(18, QFont::DemiBold), Theme::primary, page));
    column->addWidget(buildFolderSection(page));
    column->addWidget(buildPresetRow(page));
    if (content_.fixedNote) column->addWidget(buildFixedNote(page));
    if (content_.outputCard) column->addWidget(buildOutputCard(page));
    column->addWidget(buildOptionsCard(page));
    auto* note = new TextLabel(qt(preferences_.text("watch_new_only")), kitFont(12), Theme::secondary, page);
    note->setMaximumLines(0);
    column->addWidget(note);
    if (content_.errorLine) {
        auto* error = new TextLabel(qt(*content_.errorLine), kitFont(12), Theme::danger, page);
        error->setMaximumLines(0);
        error->setObjectName(QStringLiteral("error"));
        column->addWidget(error);
    }
    column->addWidget(buildButtons(page));
    body_->addWidget(page);
    // Remembered so that the next rebuild can take this page away; without it the pages would pile
    // up in the body.
    current_ = page;
    setWindowTitle(qt(content_.title));
}

QWidget* WatchEditorSheet::buildFolderSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(new TextLabel(qt(preferences_.text("folder")), kitFont(13), Theme::secondary, section));
    auto* row = new QHBoxLayout;
    row->addWidget(new SymbolView("folder", symbolSize(13), section));
    auto* path = new TextLabel(qt(content_.folderText), kitFont(13), Theme::primary, section);
    path->setMaximumLines(2);
    // Keeps the start of the path and the last folder's name visible when two lines are not
    // enough.
    path->setElideMode(Qt::ElideMiddle);
    path->setObjectName(QStringLiteral("folderPath"));
    row->addWidget(path, 1, Qt::AlignVCenter);
    auto* choose = new PillButton({.text = qt(preferences_.text("choose_folder")), .font = kitFont(13)}, false, section);
    choose->setObjectName(QStringLiteral("chooseFolder"));
    // The draft has already been handed to the save, so the controls that change it are off until
    // the answer comes and the sheet is rebuilt.
    choose->setEnabled(!state_->saving());
    // False sets the watched folder; the output card passes true to set the output folder.
    connect(choose, &QAbstractButton::clicked, this, [this] { chooseFolder(false); });
    row->addWidget(choose);
    stack->addWidget(paddedCard(row, 12, section));
    return section;
}

QWidget* WatchEditorSheet::buildPresetRow(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TextLabel(qt(preferences_.text("use_preset")), kitFont(13), Theme::primary, holder));
    row->addStretch(1);
    row->addSpacing(16);
    std::vector<PopupMenuOption> options;
    // Each option captures its preset's id by value, since content_ is replaced on the next
    // rebuild. Choosing one rebuilds the sheet because the menu title, the fixed note and the
    // output card all depend on the preset.
    for (const auto& option : content_.presets)
        options.push_back({qt(option.title), option.selected, [this, id = option.id] {
                               state_->choosePreset(id);
                               scheduleRebuild();
                           }});
    auto* label = new PresetMenuLabel(qt(content_.presetTitle), holder);
    auto* menu = new PopupMenuControl(label, {std::move(options)}, {}, holder);
    menu->setObjectName(QStringLiteral("presetMenu"));
    // The label has to exist before the menu that is built around it, so the hover link is made
    // only afterwards.
    label->follow(menu);
    // The page leaves 520 - 2 * 28 = 464 for the row, so at full width the menu leaves 114 for the
    // caption and the gaps.
    menu->setMaximumWidth(350);
    menu->setAccessibleName(qt(preferences_.text("use_preset")));
    // The name says what is being chosen and the description says the current choice, so assistive
    // tools can report both.
    menu->setAccessibleDescription(qt(content_.presetTitle));
    menu->setEnabled(!state_->saving());
    row->addWidget(menu);
    return holder;
}

// Added only when the chosen preset saves in the fixed mode. Next to the note is a button that
// opens the preset editor over this sheet, so the preset can be changed without giving up the
// draft.
QWidget* WatchEditorSheet::buildFixedNote(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* note = new TextLabel(qt(preferences_.text("watch_fixed_recovery")), kitFont(12), Theme::secondary, holder);
    note->setMaximumLines(0);
    row->addWidget(note, 1);
    auto* manage =
        new PillButton({.text = qt(preferences_.text("manage_presets")), .font = kitFont(13)}, false, holder);
    manage->setObjectName(QStringLiteral("managePresets"));
    connect(manage, &QAbstractButton::clicked, this, [this] { openPresetEditor(); });
    row->addWidget(manage);
    return holder;
}

QWidget* WatchEditorSheet::buildOutputCard(QWidget* parent) {
    auto* stack = new QVBoxLayout;
    stack->setSpacing(10);
    // The card is made around a still empty layout so that it can serve as parent for the labels
    // and the button below. Adding them to the layout then moves them into the card's inner
    // widget.
    auto* card = paddedCard(stack, 14, parent);
    stack->addWidget(new TextLabel(qt(preferences_.text("watch_output_root")), kitFont(13), Theme::primary, card));
    auto* row = new QHBoxLayout;
    auto* path = new TextLabel(qt(content_.outputText), kitFont(13), Theme::secondary, card);
    path->setMaximumLines(2);
    path->setObjectName(QStringLiteral("outputPath"));
    row->addWidget(path, 1, Qt::AlignVCenter);
    auto* choose = new PillButton({.text = qt(preferences_.text("choose_folder")), .font = kitFont(13)}, false, card);
    choose->setObjectName(QStringLiteral("chooseOutput"));
    choose->setEnabled(!state_->saving());
    connect(choose, &QAbstractButton::clicked, this, [this] { chooseFolder(true); });
    row->addWidget(choose);
    stack->addLayout(row);
    return card;
}

QWidget* WatchEditorSheet::buildOptionsCard(QWidget* parent) {
    auto* inside = new QWidget;
    auto* stack = new QVBoxLayout(inside);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const WatchRule& draft = state_->value();
    auto* recursive = new presets::SmallSwitch(qt(preferences_.text("include_subfolders")), inside);
    recursive->setObjectName(QStringLiteral("includeSubfolders"));
    recursive->setChecked(draft.recursive);
    // The switches write straight to the draft without a rebuild, since no other text or control
    // in the sheet depends on them. They use clicked, which setChecked doesn't emit, so filling in
    // the state above can't write back to the draft.
    connect(recursive, &QAbstractButton::clicked, this, [this](bool on) { state_->setRecursive(on); });
    stack->addWidget(new SettingRow(qt(preferences_.text("include_subfolders")), std::nullopt, recursive, inside));
    stack->addWidget(new DividerLine(inside));
    auto* existing = new presets::SmallSwitch(qt(preferences_.text("process_existing")), inside);
    existing->setObjectName(QStringLiteral("processExisting"));
    existing->setChecked(draft.includeExisting);
    // For a stored rule whose folder is unchanged the switch is off limits but still shows the
    // draft's value; choosing another folder enables it on the next rebuild.
    existing->setEnabled(content_.processExistingEnabled);
    connect(existing, &QAbstractButton::clicked, this, [this](bool on) { state_->setIncludeExisting(on); });
    stack->addWidget(new SettingRow(qt(preferences_.text("process_existing")), std::nullopt, existing, inside));
    auto* card = new Card(inside, parent);
    // Disabling the card disables both switches inside it during a save, whatever their own
    // enabled state is.
    card->setEnabled(!state_->saving());
    return card;
}

QWidget* WatchEditorSheet::buildButtons(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    auto* cancel = new PillButton({.text = qt(preferences_.text("cancel")), .font = kitFont(13)}, false, holder);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Cancel stays enabled during a save: it closes the sheet but doesn't stop the operation
    // already started.
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    auto* saveButton = new PillButton({.text = qt(content_.saveTitle), .font = kitFont(13)}, true, holder);
    saveButton->setObjectName(QStringLiteral("save"));
    saveButton->setEnabled(!state_->saving());
    connect(saveButton, &QAbstractButton::clicked, this, [this] { save(); });
    row->addWidget(saveButton);
    if (state_->saving()) {
        auto* progress = new QProgressBar(holder);
        // An empty range turns the bar into a busy indicator, as the save reports no progress,
        // only its end.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(24, 6);
        row->addWidget(progress);
    }
    return holder;
}

QFileDialog* WatchEditorSheet::folderChooser() const { return chooser_; }

void WatchEditorSheet::chooseFolder(bool output) {
    // One chooser serves both folders, so a second press while it is open does nothing and can't
    // change which folder the answer is for.
    if (chooser_) return;
    chooser_ = openFolderChooser(*this, [this, output](const QString& folder) {
        // If the folder can't be bookmarked, the draft keeps its old folder and records an error.
        // The rebuild is needed either way, to show the new path or the error line.
        state_->folderChosen(folder.toStdString(), output);
        scheduleRebuild();
    });
}

// Hands the draft to the actions and returns before the outcome is necessarily known. Success
// accepts the dialog; success and failure both schedule a rebuild that enables the controls again.
// The sheet may be gone by then, so the callbacks go through a QPointer and the state gets only a
// weak pointer to itself.
void WatchEditorSheet::save() {
    QPointer<WatchEditorSheet> self(this);
    const bool started = state_->save(
        actions_, [self] { if (self) self->accept(); },
        [self] { if (self) self->scheduleRebuild(); }, state_);
    // Shows the disabled controls and the busy bar. When a save was already running nothing has
    // changed, so no rebuild is needed.
    if (started) scheduleRebuild();
}

void WatchEditorSheet::openPresetEditor() {
    // Does nothing while a preset editor is already open, or when the sheet was given no way to
    // open one.
    if (presetEditor_ || !openPresetEditor_) return;
    // The flag is raised before the opener runs and must come down on both paths: when the editor
    // finishes, or at once if the opener returned no dialog.
    state_->setRecoveryPreset(true);
    presetEditor_ = openPresetEditor_(state_->value().presetID, this);
    if (presetEditor_)
        connect(presetEditor_, &QDialog::finished, this, [this] { state_->setRecoveryPreset(false); });
    else
        state_->setRecoveryPreset(false);
}

}  // namespace mirelo::ui::watch
