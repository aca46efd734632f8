// The sheet's frame: strip, header, form scroller, messages and footer; closing, saving and deleting.
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/FocusPlace.h"
#include "mirelo/ui/kit/FolderChooser.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/kit/Theme.h"
#include "mirelo/ui/presets/PresetStore.h"

namespace mirelo::ui::presets {
namespace {

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the Tab order at once, not only once it is gone.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

TextLabel* redLine(QWidget* parent) {
    auto* label = new TextLabel({}, kitFont(12), Theme::danger, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->hide();
    return label;
}

// A message box is only as wide as its text, and the window manager cuts a longer title in the title bar
// (beside its buttons), so the box makes room for the whole title.
void roomForTitle(QMessageBox& box) {
    constexpr int titleBarButtons = 160;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + titleBarButtons;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// Takes the keyboard focus when the sheet opens, so no field starts with a caret or a selection.
class FocusSink : public QWidget {
public:
    explicit FocusSink(QWidget* parent) : QWidget(parent) {
        // Not a stop of the Tab order: it holds the focus only until the user moves it.
        setFocusPolicy(Qt::ClickFocus);
        setFixedSize(0, 0);
        setObjectName(QStringLiteral("presetInitialFocus"));
    }
};

}  // namespace

PresetEditorSheet::PresetEditorSheet(PresetStore& store, const app::AppPreferences& preferences,
                                     std::optional<Uuid> initialPresetID, QWidget* parent)
    : QDialog(parent),
      store_(store),
      preferences_(preferences),
      initialPresetID_(initialPresetID),
      state_(preferences.text("default_preset"), preferences.text("preset")) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(text("preset"));
    setFixedWidth(620);
    setFont(kitFont(13));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->setSizeConstraint(QLayout::SetFixedSize);
    focusSink_ = new FocusSink(this);

    // The strip never widens the sheet, however many presets it holds: its buttons scroll instead.
    auto* strip = new QWidget(this);
    strip->setFixedWidth(620 - 44);
    stripHolder_ = new QVBoxLayout(strip);
    stripHolder_->setContentsMargins(0, 0, 0, 6);
    column->addWidget(strip);

    auto* header = new QWidget(this);
    headerHolder_ = new QVBoxLayout(header);
    headerHolder_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(header);

    nameError_ = redLine(this);
    nameError_->setObjectName(QStringLiteral("nameError"));
    column->addWidget(nameError_);

    form_ = new QScrollArea(this);
    // Not a stop of its own in the Tab order: the focus goes to the controls inside, which it scrolls to.
    form_->setFocusPolicy(Qt::NoFocus);
    form_->setObjectName(QStringLiteral("presetForm"));
    form_->setWidgetResizable(true);
    form_->setFrameShape(QFrame::NoFrame);
    form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    form_->setFixedWidth(620 - 44);
    form_->viewport()->setAutoFillBackground(false);
    column->addWidget(form_);

    validation_ = redLine(this);
    validation_->setObjectName(QStringLiteral("validation"));
    column->addWidget(validation_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    footer->addStretch(1);
    auto* close = new PillButton(buttonText(text("close"), kitFont(13, QFont::Medium)), false, this);
    close->setObjectName(QStringLiteral("closeButton"));
    auto* save = new PillButton(buttonText(text("save_preset"), kitFont(13, QFont::Medium)), true, this);
    save->setObjectName(QStringLiteral("saveButton"));
    connect(close, &QAbstractButton::clicked, this, [this] { closeEditor(); });
    connect(save, &QAbstractButton::clicked, this, [this] { saveAll(); });
    footer->addWidget(close);
    footer->addWidget(save);
    column->addLayout(footer);
    closeButton_ = close;
    saveButton_ = save;
    keepOnScreen(*this);
}

QString PresetEditorSheet::text(const char* key) const { return QString::fromStdString(preferences_.text(key)); }
QString PresetEditorSheet::text(const std::string& key) const { return QString::fromStdString(preferences_.text(key)); }

// The drafts are loaded and the sheet built before it is shown, so it is placed at its final size.
void PresetEditorSheet::setVisible(bool visible) {
    if (visible && !isVisible()) {
        state_.load(store_, initialPresetID_);
        rebuild();
    }
    QDialog::setVisible(visible);
}

void PresetEditorSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    focusSink_->setFocus(Qt::OtherFocusReason);
}

void PresetEditorSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::of(*this).color(Theme::card));
}

void PresetEditorSheet::keyPressEvent(QKeyEvent* event) {
    // While the name field is open, Return and Escape belong to it.
    if (state_.editingName()) {
        if (event->key() == Qt::Key_Escape) {
            state_.cancelRename();
            scheduleRebuild();
        } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            state_.confirmName();
            scheduleRebuild();
        }
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        saveAll();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PresetEditorSheet::reject() {
    if (state_.editingName()) {
        state_.cancelRename();
        scheduleRebuild();
        return;
    }
    closeEditor();
}

void PresetEditorSheet::closeEditor() {
    if (!state_.hasChanges()) {
        QDialog::reject();
        return;
    }
    if (discard_) return;
    auto* box = new QMessageBox(QMessageBox::NoIcon, text("discard_changes"), text("discard_changes"),
                                QMessageBox::NoButton, this);
    box->setWindowModality(Qt::WindowModal);
    box->setObjectName(QStringLiteral("discardConfirmation"));
    auto* discard = box->addButton(text("discard"), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discard"));
    auto* keep = box->addButton(text("continue_editing"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("continueEditing"));
    box->setDefaultButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    roomForTitle(*box);
    connect(box, &QMessageBox::buttonClicked, this, [this, discard](QAbstractButton* chosen) {
        if (chosen == discard) QDialog::reject();
    });
    discard_ = box;
    keepOnScreen(*box);
    box->open();
}

void PresetEditorSheet::saveAll() {
    if (state_.save(store_)) {
        accept();
        return;
    }
    rebuild();
}

void PresetEditorSheet::folderChosen(const Uuid& presetID, const QString& folder) {
    state_.chooseFolder(presetID, folder.toStdString());
    scheduleRebuild();
}

void PresetEditorSheet::chooseFolder() {
    // The answer belongs to the preset shown now, whichever is shown when the chooser closes.
    const Uuid openedFor = state_.draft().id;
    openFolderChooser(*this, [this, openedFor](const QString& folder) { folderChosen(openedFor, folder); });
}

void PresetEditorSheet::openDeleteSheet() {
    state_.prepareDelete();
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("deleteSheet"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setFixedWidth(380);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(new TextLabel(text("delete_preset"), kitFont(13, QFont::DemiBold), Theme::primary, sheet));
    auto* note = new TextLabel(text("delete_preset_note"), kitFont(13), Theme::primary, sheet);
    note->setWordWrap(true);
    column->addWidget(note);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new TextLabel(text("replacement_preset"), kitFont(13), Theme::primary, sheet));
    auto* picker = new QComboBox(sheet);
    picker->setObjectName(QStringLiteral("replacement"));
    for (const Preset& preset : state_.replacementChoices(store_))
        picker->addItem(QString::fromStdString(preferences_.presetName(preset)),
                        QString::fromStdString(preset.id.string()));
    // The base preset is chosen at first, wherever it stands in the document.
    picker->setCurrentIndex(std::max(0, picker->findData(QString::fromStdString(Preset::baseID.string()))));
    connect(picker, &QComboBox::currentIndexChanged, sheet, [this, picker](int) {
        if (auto id = Uuid::parse(picker->currentData().toString().toStdString())) state_.setReplacement(*id);
    });
    pickerRow->addWidget(picker, 1);
    column->addLayout(pickerRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new PillButton(buttonText(text("cancel"), kitFont(13, QFont::Medium)), false, sheet);
    auto* remove = new PillButton(buttonText(text("delete_preset"), kitFont(13, QFont::Medium)), true, sheet);
    remove->setObjectName(QStringLiteral("confirmDelete"));
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    connect(remove, &QAbstractButton::clicked, this, [this, sheet] {
        state_.deleteCurrentPreset(store_);
        sheet->accept();
        scheduleRebuild();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    deleteSheet_ = sheet;
    keepOnScreen(*sheet);
    sheet->open();
}

// Card titles are drawn once in the colours of the moment and styled fields keep theirs, so a theme change
// while the sheet is open rebuilds it.
// A language change rebuilds it in the new texts as well.
void PresetEditorSheet::changeEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::LanguageChange)
        state_.setWords(preferences_.text("default_preset"), preferences_.text("preset"));
    if (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange || type == QEvent::LanguageChange)
        scheduleRebuild();
    QDialog::changeEvent(event);
}

void PresetEditorSheet::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void PresetEditorSheet::rebuild() {
    rebuildPending_ = false;
    const int scrolled = form_->verticalScrollBar()->value();
    // The keyboard focus goes back to the control in the same place, so choosing a format keeps it there.
    const auto focused = FocusPlace::of({this});
    previews_ = filenamePreviews(state_.draft(), store_.jobs(), store_.now(), store_.processingOptions());
    previewHolders_.clear();

    closeButton_->setLabel(buttonText(text("close"), kitFont(13, QFont::Medium)));
    saveButton_->setLabel(buttonText(text("save_preset"), kitFont(13, QFont::Medium)));
    clearLayout(stripHolder_);
    stripHolder_->addWidget(buildStrip());
    clearLayout(headerHolder_);
    headerHolder_->addWidget(buildHeader());

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* cards = new QVBoxLayout(content);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(14);
    cards->addWidget(buildQualityCard());
    cards->addWidget(buildSaveCard());
    cards->addWidget(buildOutputsCard());
    cards->addStretch(1);
    const int formHeight = formHeightFor(content->sizeHint().height());
    // Room for the scroll bar beside the cards, only when the form scrolls.
    if (content->sizeHint().height() > formHeight) cards->setContentsMargins(0, 0, 12, 0);
    const QColor handle = Theme::of(*this).color(Theme::secondary, 0.45);
    form_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 30px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(handle.name(QColor::HexArgb)));
    if (QWidget* old = form_->takeWidget()) old->deleteLater();
    form_->setWidget(content);
    content->setAutoFillBackground(false);
    content->adjustSize();
    form_->setFixedHeight(std::min(formHeight, content->sizeHint().height()));
    form_->verticalScrollBar()->setValue(scrolled);
    // The rebuilt form joins the Tab order at its end; the footer closes the order, as it closes the sheet.
    QWidget* last = nullptr;
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (w != closeButton_ && w != saveButton_ && (w->focusPolicy() & Qt::TabFocus) && isAncestorOf(w) &&
            w->isVisibleTo(this))
            last = w;
    if (last) {
        setTabOrder(last, closeButton_);
        setTabOrder(closeButton_, saveButton_);
    }
    if (focused) focused->restore({this});

    refreshLive();
    if (state_.previewToReveal()) QTimer::singleShot(0, this, [this] { revealPreview(); });
}

// The form is at most 490 high, and lower still where the screen has no room for the whole sheet.
int PresetEditorSheet::formHeightFor(int contentHeight) {
    constexpr int tallest = 490;
    constexpr int lowest = 160;
    const int wanted = std::min(tallest, contentHeight);
    form_->setFixedHeight(wanted);
    layout()->activate();
    const int over = layout()->sizeHint().height() - contentRoom(*this).height();
    return over > 0 ? std::max(lowest, wanted - over) : wanted;
}

void PresetEditorSheet::refreshLive() {
    if (summary_) summary_->setText(summary());
    if (example_) example_->setText(exampleSubfolderPath());
    if (qualityLevel_) qualityLevel_->setText(qualityLevelText());
    const auto& error = state_.nameError();
    nameError_->setVisible(error.has_value());
    if (error) nameError_->setText(text(*error));
    const auto& message = state_.validation();
    validation_->setVisible(message.has_value());
    if (message) validation_->setText(QString::fromStdString(preferences_.readableError(*message)));

    previews_ = filenamePreviews(state_.draft(), store_.jobs(), store_.now(), store_.processingOptions());
    for (auto& [id, holder] : previewHolders_) {
        if (!holder) continue;
        clearLayout(holder);
        const auto found = previews_.find(id);
        if (found != previews_.end()) holder->addWidget(buildPreview(found->second));
        // An output without a preview leaves no gap under its row.
        if (QWidget* box = holder->parentWidget()) box->setVisible(found != previews_.end());
    }
}

void PresetEditorSheet::revealPreview() {
    const auto id = state_.previewToReveal();
    if (!id) return;
    auto* target = form_->widget() ? form_->widget()->findChild<QWidget*>(QStringLiteral("filename-preview-") +
                                                                          QString::fromStdString(id->string()))
                                   : nullptr;
    if (target) {
        const int bottom = target->mapTo(form_->widget(), QPoint(0, target->height())).y();
        const int goal = std::max(0, bottom - form_->viewport()->height());
        auto* scroll = new QPropertyAnimation(form_->verticalScrollBar(), "value", this);
        scroll->setDuration(180);
        scroll->setEasingCurve(QEasingCurve::OutCubic);
        scroll->setEndValue(goal);
        scroll->start(QAbstractAnimation::DeleteWhenStopped);
    }
    state_.takePreviewToReveal();
}

}  // namespace mirelo::ui::presets
