// The clipboard compression section at the head of the processing page.
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "SettingsParts.h"
#include "mirelo/platform/Bookmark.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/FolderChooser.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/SettingRow.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/settings/SettingsWindow.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

namespace mirelo::ui::settings {

namespace {
// A format chip: a capsule with a check or a circle; chosen chips sit on a faint accent fill.
class FormatChip : public KitButton {
public:
    // The chosen state is fixed at construction and read again when painting, so a changed rule
    // needs a newly built chip.
    FormatChip(const QString& title, bool chosen) : title_(title), chosen_(chosen) {
        setMinimumWidth(75);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Named by its format, and checked while chosen, for screen readers.
        setAccessibleName(title_);
        setCheckable(true);
        setChecked(chosen_);
    }
    QSize sizeHint() const override {
        // Adds 36 to the text width for the icon and the sides, with a floor of 75: a text 30 wide
        // gives 75, one 50 wide gives 86.
        return {std::max(75, QFontMetrics(kitFont(11, QFont::Medium)).horizontalAdvance(title_) + 36), 26};
    }

protected:
    // A checkable button would otherwise flip itself on a click, and after a failed commit it
    // would announce a state that was not stored.
    void nextCheckState() override {}  // the stored rule decides, not the click
    void paintButton(QPainter& painter) override {
        const Theme theme = beginPaint(painter);
        // The half-unit inset centres the one-unit outline on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(chosen_ ? withOpacity(Theme::accent(), 0.16) : theme.color(Theme::field));
        painter.setPen(QPen(chosen_ ? Theme::accent() : theme.color(Theme::border), 1));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        ButtonLabel label = presets::buttonText(title_, kitFont(11, QFont::Medium), chosen_ ? "checkmark" : "circle");
        label.paint(painter, QRectF(rect()), theme.color(chosen_ ? Theme::primary : Theme::secondary));
    }

private:
    QString title_;
    bool chosen_;
};
}  // namespace

// Builds the section from the stored rule: just the switch while it is off, and the formats,
// preset, folder, copy and status rows as well while it is on. The controls change the rule
// through logic and then refresh the window, instead of adjusting the rows here. The handlers run
// after this function has returned, so they share ownership of logic.
QWidget* clipboardSection(SettingsWindow& window) {
    SettingsHost& host = window.host();
    const app::AppPreferences& prefs = host.preferences();
    const auto t = [&](std::string_view key) { return text(prefs, key); };
    auto logic = std::make_shared<ClipboardSettings>(host);
    // A snapshot for drawing only. The handlers have the rule read again before they change it, so
    // a later edit is not overwritten by what was drawn.
    const ClipboardRule rule = logic->currentRule();

    // Applies an outcome: the alert for a message, the folder panel when one is needed, then a redraw.
    // Shows an outcome's message and redraws; a folder chosen in the panel never asks for another.
    const auto report = [&window](const ClipboardOutcome& outcome) {
        if (outcome.message) window.showMessage(*outcome.message);
        window.refresh();
    };
    // Opens the folder panel and returns at once; the choice arrives later through fileSelected.
    // With enable set, choosing a folder also switches compression on, as needed when the switch
    // was refused for lack of one. Cancelling sends no fileSelected, so nothing is stored.
    const auto askFolder = [&window, logic, report](bool enable) {
        SettingsHost& h = window.host();
        const QString title = text(h.preferences(), "clipboard_folder_title");
        const auto start = h.outputDirectory(h.clipboardPreset(), logic->currentRule());
        // The window is both the parent and the receiver, so the panel does not hang on this
        // section's widgets. Without a known folder the path is empty and Qt picks the starting
        // directory.
        auto* dialog = new QFileDialog(&window, title, start ? QString::fromStdString(start->string()) : QString());
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setLabelText(QFileDialog::Accept, text(h.preferences(), "choose_folder"));
        showPrompt(*dialog, text(h.preferences(), enable ? "clipboard_folder_enable_prompt" : "clipboard_folder_change_prompt"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::fileSelected, &window,
                         [&window, logic, report, enable](const QString& f) {
                             const std::filesystem::path folder = f.toStdString();
                             Bytes bookmark;
                             // The bookmark is made before anything is committed, so a failure
                             // here shows a message and leaves the rule as it was.
                             try {
                                 const auto made = platform::makeBookmark(folder);
                                 bookmark.assign(made.begin(), made.end());
                             } catch (const std::exception& error) {
                                 window.showMessage(window.host().readableError(error.what()));
                                 return;
                             }
                             report(logic->folderChosen(folder, std::move(bookmark), enable));
                         });
        keepOnScreen(*dialog);
        dialog->open();
    };
    // Opens the panel first when one is needed, then refreshes while it is still up. As setEnabled
    // committed nothing in that case, the redraw puts the switch back to the stored value.
    const auto apply = [report, askFolder](const ClipboardOutcome& outcome) {
        if (outcome.askForFolder) askFolder(true);
        report(outcome);
    };

    std::vector<QWidget*> rows;
    rows.push_back(new SettingRow(t("clipboard_compression"), t("clipboard_explanation"),
                                  switchControl(t("clipboard_compression"), rule.enabled,
                                                [logic, apply](bool on) { apply(logic->setEnabled(on)); })));
    if (rule.enabled) {
        const Preset preset = host.clipboardPreset();

        auto* formats = new QWidget;
        auto* block = new QVBoxLayout(formats);
        block->setContentsMargins(16, 16, 16, 16);
        block->setSpacing(10);
        block->addWidget(new TextLabel(t("clipboard_formats"), kitFont(13)));
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        const auto chips = clipboardChipFormats();
        constexpr int perRow = 6;
        for (std::size_t i = 0; i < chips.size(); ++i) {
            const ImageFormat format = chips[i];
            auto* chip = new FormatChip(QString::fromStdString(chipTitle(format)), rule.formats.contains(format));
            // The format is captured by value, since the loop variable is gone by the time of a
            // click.
            QObject::connect(chip, &QAbstractButton::clicked, chip,
                             [logic, apply, format] { apply(logic->toggleFormat(format)); });
            // Fills rows of six from the left: index 7 lands in row 7 / 6 = 1, column 7 % 6 = 1.
            grid->addWidget(chip, static_cast<int>(i) / perRow, static_cast<int>(i) % perRow);
        }
        block->addLayout(grid);
        rows.push_back(formats);

        std::vector<ChoiceOption<Uuid>> presets;
        // The id is the stored value and the text is only for display, so presets with the same
        // name stay distinct and a rename does not lose the choice.
        for (const Preset& p : host.document().presets)
            presets.push_back({prefs.text("preset") + " - " + prefs.presetName(p) + " · " + prefs.summary(p), p.id});
        rows.push_back(
            new SettingRow(t("preset"), std::nullopt,
                           settingsChoice<Uuid>(t("preset"), presets, rule.presetID, [logic, apply](Uuid id) {
                               // Starts from the rule as stored now and replaces one field, so the
                               // formats, the folder and the switch survive.
                               ClipboardRule next = logic->currentRule();
                               next.presetID = id;
                               apply(logic->saveRule(next));
                           })));

        // A preset with a fixed save mode gets no button, matching setEnabled, which does not ask
        // for a folder in that mode. For the others, false means that a new folder leaves the
        // switch alone.
        QWidget* choose = preset.saveMode == SaveMode::fixed
                              ? nullptr
                              : pillButton(t("choose_folder"), [askFolder] { askFolder(false); });
        const auto lookup = [&prefs](std::string_view key) { return prefs.text(key); };
        auto* saveTo = new SettingRow(t("save_to"), QString::fromStdString(logic->folderText(lookup)), choose);
        // The note belongs to the row above it, so both are wrapped in one widget without margins
        // and count as a single row.
        if (preset.overwrite) {
            auto* withNote = new QWidget;
            auto* stack = new QVBoxLayout(withNote);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(0);
            stack->addWidget(saveTo);
            auto* collision = note(t("clipboard_collision_note"));
            collision->setContentsMargins(16, 0, 16, 10);
            stack->addWidget(collision);
            rows.push_back(withNote);
        } else {
            rows.push_back(saveTo);
        }

        // The explanation changes from two outputs on; with none or one, the plain copy note is
        // shown.
        rows.push_back(new SettingRow(t("clipboard_auto_copy"),
                                      t(preset.outputs.size() < 2 ? "clipboard_copy_note" : "clipboard_first_output"),
                                      switchControl(t("clipboard_auto_copy"), rule.autoCopy, [logic, apply](bool on) {
                                          ClipboardRule next = logic->currentRule();
                                          next.autoCopy = on;
                                          apply(logic->saveRule(next));
                                      })));

        const auto issue = host.clipboardIssue();
        std::optional<QString> subtitle;
        // Without a result the row has no subtitle. Otherwise the message is looked up by its key
        // and may gain a count such as 3/5.
        if (const auto result = host.clipboardResult())
            subtitle = QString::fromStdString(clipboardResultText(prefs.text(result->message), *result));
        // Offered for the permission issue only. It refreshes the window itself, without passing
        // through apply.
        QWidget* resume = showsResume(issue) ? pillButton(t("resume"),
                                                          [logic, &window] {
                                                              logic->resume();
                                                              window.refresh();
                                                          })
                                             : nullptr;
        // An issue takes the place of the monitoring title; its string serves as the text key.
        rows.push_back(new SettingRow(issue ? t(*issue) : t("clipboard_monitoring"), subtitle, resume));
    }
    return section(t("clipboard_compression"), rows);
}

}  // namespace mirelo::ui::settings
