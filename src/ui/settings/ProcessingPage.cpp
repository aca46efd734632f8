// The processing page: clipboard, quick drop window, output files, processing options and presets.
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "SettingsParts.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/FocusRing.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/IconButton.h"
#include "mirelo/ui/kit/ScreenPlacement.h"
#include "mirelo/ui/kit/SettingRow.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/settings/MatteColor.h"
#include "mirelo/ui/settings/ProcessingRules.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::ui::settings {

namespace {
// The matte swatch: a 44 × 24 capsule of the colour with a faint inner border, in a 48 × 28 frame.
class CapsuleColorPicker : public QAbstractButton {
public:
    // The 2 points left on each side of the 44 × 24 capsule make room for the focus ring. With
    // Qt::TabFocus the swatch is reached by the Tab key but takes no focus from a click.
    explicit CapsuleColorPicker(QColor color) : color_(color), focus_(*this) {
        setFixedSize(48, 28);
        setFocusPolicy(Qt::TabFocus);
    }
    // Only repaints and emits nothing, so showMatte can call it while the dialog's colour signal
    // is being handled without starting another write.
    void setColor(const QColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        // Drawn first and around the whole frame, with a radius of 28 / 2 = 14, so the capsule
        // painted later lies on top of it.
        if (focus_.showsRing()) paintFocusRing(painter, rect(), height() / 2.0);
        const QRectF capsule(2, 2, 44, 24);
        painter.setPen(Qt::NoPen);
        // A faint black copy of the capsule, one point lower. The capsule then covers all but its
        // bottom edge, which is left as a shadow.
        painter.setBrush(QColor(0, 0, 0, 31));
        painter.drawRoundedRect(capsule.translated(0, 1), 12, 12);
        painter.setBrush(color_);
        painter.setPen(QPen(theme.color(Theme::border, 0.7), 1));
        // A pen 1 wide is centred on its path, so the path moves in by 0.5 to keep the stroke
        // inside the 44 × 24 capsule. The radius shrinks with it, from 12 to 11.5.
        painter.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    }

private:
    QColor color_;
    FocusTracker focus_;
};

// A capsule at half the selected fill holding the picker and the stored text.
class MatteCapsule : public QWidget {
public:
    // Only the width is fixed; the height comes from the row layout that processingPage puts
    // inside.
    MatteCapsule() { setFixedWidth(160); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::of(*this).color(Theme::selected, 0.5));
        // Half the height as radius keeps the ends round at whatever height the layout gives.
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    }
};

// Unpacks red, green and blue from the high byte down: 0x3366CC gives 51, 102 and 204. Bits above
// the lowest 24 are ignored, and the colour is opaque.
QColor colorOf(std::uint32_t value) { return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

// The settings window's one colour dialog: every press of the swatch brings back the same dialog, which is
// Qt's own so that it can be placed beside the swatch.
QColorDialog* matteDialog(QWidget& window) {
    // The object name is the only handle on the dialog. It is a direct child of the window and in
    // no layout, so it outlives the rebuilding of the page, while the swatch that opened it
    // doesn't.
    if (auto* open = window.findChild<QColorDialog*>(QStringLiteral("matteColorDialog"), Qt::FindDirectChildrenOnly))
        return open;
    // The window as parent deletes the dialog along with itself.
    auto* dialog = new QColorDialog(&window);
    dialog->setObjectName(QStringLiteral("matteColorDialog"));
    dialog->setOptions(QColorDialog::DontUseNativeDialog);
    keepOnScreen(*dialog);
    return dialog;
}

// Shows the stored matte colour on the page's swatch and text, wherever the page has been rebuilt to.
void showMatte(QWidget& window, const std::string& stored) {
    // CapsuleColorPicker has no Q_OBJECT, so findChild can't search for it by type; the button is
    // found by name and then cast. With another page showing, neither the swatch nor the text is
    // found, and nothing happens.
    if (auto* swatch = dynamic_cast<CapsuleColorPicker*>(window.findChild<QAbstractButton*>(QStringLiteral("matteSwatch"))))
        swatch->setColor(colorOf(matteValue(stored)));
    // The label repeats the stored text as it is, while the swatch shows what matteValue makes of
    // it: "12G" appears as "#12G" beside a white swatch.
    if (auto* hex = window.findChild<QLabel*>(QStringLiteral("matteHex")))
        hex->setText("#" + QString::fromStdString(stored));
}

void openMatteDialog(CapsuleColorPicker& picker, app::AppPreferences& prefs) {
    QWidget& window = *picker.window();
    QColorDialog* dialog = matteDialog(window);
    // The last press owns the dialog's answers: the bindings of an earlier press go with their holder.
    delete dialog->findChild<QObject*>(QStringLiteral("matteBinding"), Qt::FindDirectChildrenOnly);
    // Has to stay between the removal of the old binding and the new connection. setCurrentColor
    // can emit currentColorChanged, and with a binding in place merely opening the dialog would
    // write the preference, turning unreadable text into FFFFFF.
    dialog->setCurrentColor(colorOf(matteValue(prefs.processingOptions().matteHex)));
    // Serves as the context of the connection below, so deleting this one object disconnects the
    // handler and leaves the dialog in place for the next press.
    auto* binding = new QObject(dialog);
    binding->setObjectName(QStringLiteral("matteBinding"));
    // Every colour picked is stored and shown at once; closing the dialog writes nothing more.
    QObject::connect(dialog, &QColorDialog::currentColorChanged, binding, [&window, &prefs](const QColor& c) {
        // The dialog may hold its colour in another form, such as HSV. After the conversion the
        // components run from 0 to 1, as setMatte needs: 204 becomes 0.8, which is stored as CC.
        const QColor srgb = c.toRgb();
        setMatte(prefs, srgb.redF(), srgb.greenF(), srgb.blueF());
        // Reads the text back from the store, so the page shows what was written. The handler
        // holds the window and not the picker, because a rebuild can replace the picker while the
        // dialog is open.
        showMatte(window, prefs.processingOptions().matteHex);
    });
    placePopup(*dialog, picker, PopupAlignment::trailingEdges, 8);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
}  // namespace

// Builds the page from the values stored at this moment. The controls don't keep each other up to
// date: apart from the matte colour, a control writes its preference and runs `changed`, and the
// rebuild that follows works out the enabled states, notes and selections again.
QWidget* processingPage(SettingsWindow& window) {
    SettingsHost& host = window.host();
    app::AppPreferences& prefs = host.preferences();
    // Holds references to locals, so it serves only while the page is being built. Handlers that
    // run later capture `prefs` by reference and `changed` by value instead.
    const auto t = [&](std::string_view key) { return text(prefs, key); };
    const TextLookup lookup = lookupOf(prefs);
    const auto changed = afterWrite(window);
    const ProcessingOptions& options = prefs.processingOptions();

    QVBoxLayout* column = nullptr;
    QWidget* page = newPage(column);
    column->addWidget(clipboardSection(window));

    // Works out the three quick window rows together, since each depends on the ones above it.
    const QuickWindowRows quick =
        quickWindowRows(prefs.showStatusItem(), prefs.quickWindowEnabled(), prefs.quickWindowAutoClose());
    auto* delay = new QWidget;
    auto* delayRow = new QHBoxLayout(delay);
    delayRow->setContentsMargins(0, 0, 0, 0);
    delayRow->setSpacing(8);
    auto* field = new QLineEdit(QString::number(prefs.quickWindowCloseDelay()));
    field->setFixedWidth(60);
    field->setAccessibleName(t("quick_window_close_delay"));
    // editingFinished comes on Return or when the field loses focus, so half-typed numbers aren't
    // stored.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, &prefs, changed] {
        bool ok = false;
        const qlonglong value = field->text().toLongLong(&ok);
        // Text that isn't a whole number, or is too large for 64 bits, writes nothing and queues
        // no rebuild, so what was typed stays in the field for now.
        if (!ok) return;
        // A number below 1 ends up stored as 1, and the rebuild started by `changed` then puts
        // that 1 into the field.
        setCloseDelay(prefs, value);
        changed();
    });
    delayRow->addWidget(field);
    delayRow->addWidget(new TextLabel(t("seconds"), kitFont(13)));
    // Disabling the container disables the field and its unit together.
    delay->setEnabled(quick.delayEnabled);
    // The first switch shows quick.switchOn, so it appears off while the status item is hidden
    // even if the stored setting is on. The auto-close switch shows its stored value even when it
    // is disabled, so the user can see what will apply again later.
    column->addWidget(
        section(t("quick_window"), {new SettingRow(t("quick_window_enable"), t(quick.subtitleKey),
                                                   switchControl(
                                                       t("quick_window_enable"), quick.switchOn,
                                                       [&prefs, changed](bool on) {
                                                           prefs.setQuickWindowEnabled(on);
                                                           changed();
                                                       },
                                                       quick.switchEnabled)),
                                    new SettingRow(t("quick_window_auto_close"), t("quick_window_auto_close_note"),
                                                   switchControl(
                                                       t("quick_window_auto_close"), prefs.quickWindowAutoClose(),
                                                       [&prefs, changed](bool on) {
                                                           prefs.setQuickWindowAutoClose(on);
                                                           changed();
                                                       },
                                                       quick.autoCloseEnabled)),
                                    new SettingRow(t("quick_window_close_delay"), std::nullopt, delay)}));

    // The value type is spelled out because a lambda can't be used to deduce the argument of
    // settingsChoice's std::function parameter.
    column->addWidget(section(
        t("output_files"),
        {new SettingRow(t("collision"), std::nullopt,
                        settingsChoice<CollisionPolicy>(t("collision"), collisionOptions(lookup), options.collision,
                                                        [&prefs, changed](CollisionPolicy value) {
                                                            setCollision(prefs, value);
                                                            changed();
                                                        })),
         new SettingRow(t("open_output_folder"), std::nullopt,
                        switchControl(t("open_output_folder"), prefs.openOutputFolder(), [&prefs, changed](bool on) {
                            prefs.setOpenOutputFolder(on);
                            changed();
                        }))}));

    auto* concurrency = settingsChoice<std::int64_t>(t("concurrency"), concurrencyOptions(lookup), prefs.concurrency(),
                                                     [&prefs, changed](std::int64_t value) {
                                                         prefs.setConcurrency(value);
                                                         changed();
                                                     });
    concurrency->setToolTip(t("memory_limit_note"));

    // The fit row: its title carries the information button listing every fit.
    std::vector<InfoPopoverItem> fitItems;
    // Needs two texts for each fit, one under its key and one under the key with "_note". The list
    // follows allResizeFits, as the menu from fitOptions does, so the two show the same fits in
    // the same order.
    for (ResizeFit fit : allResizeFits) fitItems.push_back({t(fitKey(fit)), t(fitKey(fit) + "_note")});
    auto* fitTitle = new QWidget;
    auto* fitTitleRow = new QHBoxLayout(fitTitle);
    fitTitleRow->setContentsMargins(0, 0, 0, 0);
    fitTitleRow->setSpacing(4);
    fitTitleRow->addWidget(new TextLabel(t("resize_fit"), kitFont(13)));
    // The items are moved into the button, so fitItems must not be used after this.
    fitTitleRow->addWidget(new InfoPopoverButton(t("resize_fit"), "info.circle", std::move(fitItems)));
    fitTitleRow->addStretch(1);
    auto* fitChoice = settingsChoice<ResizeFit>(t("resize_fit"), fitOptions(lookup), options.resizeFit,
                                                [&prefs, changed](ResizeFit value) {
                                                    setResizeFit(prefs, value);
                                                    changed();
                                                });
    // Describes the fit selected at build time; choosing another one rebuilds the page and with it
    // this text.
    fitChoice->setToolTip(t(fitKey(options.resizeFit) + "_note"));
    // Laid out by hand because its title is a widget with a button in it, where the SettingRow
    // calls on this page pass a text.
    auto* fitRow = new QWidget;
    auto* fitLayout = new QHBoxLayout(fitRow);
    fitLayout->setContentsMargins(16, 0, 16, 0);
    fitLayout->setSpacing(14);
    auto* fitTexts = new QVBoxLayout;
    fitTexts->setSpacing(7);
    // This stretch and the one after the note share the spare height, which centres the two texts
    // in a row that is at least 74 high.
    fitTexts->addStretch(1);
    fitTexts->addWidget(fitTitle);
    fitTexts->addWidget(note(t("resize_fit_note")));
    fitTexts->addStretch(1);
    // The texts take the spare width, so the choice stays at its own size on the trailing side.
    fitLayout->addLayout(fitTexts, 1);
    fitLayout->addSpacing(16);
    fitLayout->addWidget(fitChoice, 0, Qt::AlignVCenter);
    fitRow->setMinimumHeight(74);

    auto* matte = new MatteCapsule;
    auto* matteRow = new QHBoxLayout(matte);
    // With 2 above and below the 28-point swatch, the capsule comes to 32 high. The wider trailing
    // margin keeps the text clear of the round end.
    matteRow->setContentsMargins(2, 2, 12, 2);
    matteRow->setSpacing(6);
    const QColor current = colorOf(matteValue(options.matteHex));
    auto* picker = new CapsuleColorPicker(current);
    // showMatte looks up this name and "matteHex" below; renaming either here alone would stop the
    // page from following the dialog.
    picker->setObjectName(QStringLiteral("matteSwatch"));
    picker->setAccessibleName(t("matte_color"));
    QObject::connect(picker, &QAbstractButton::clicked, picker, [picker, &prefs] { openMatteDialog(*picker, prefs); });
    matteRow->addWidget(picker);
    auto* hex = new TextLabel("#" + QString::fromStdString(options.matteHex), QFont("monospace", 12));
    hex->setObjectName(QStringLiteral("matteHex"));
    // Takes the kit's font at this size and changes the family. The style hint lets Qt pick
    // another fixed-pitch font where no family of that name exists, so the digits keep equal
    // widths.
    hex->setFont([] {
        QFont mono = kitFont(12);
        mono.setFamily("monospace");
        mono.setStyleHint(QFont::Monospace);
        return mono;
    }());
    matteRow->addWidget(hex, 1);

    // section takes plain widgets, so the hand-made fitRow can stand among the SettingRows.
    column->addWidget(
        section(t("processing_options"), {new SettingRow(t("keep_metadata"), std::nullopt,
                                                         switchControl(t("keep_metadata"), options.keepMetadata,
                                                                       [&prefs, changed](bool on) {
                                                                           setKeepMetadata(prefs, on);
                                                                           changed();
                                                                       })),
                                          new SettingRow(t("concurrency"), std::nullopt, concurrency),
                                          new SettingRow(t("allow_upscale"), t("allow_upscale_note"),
                                                         switchControl(t("allow_upscale"), options.allowUpscale,
                                                                       [&prefs, changed](bool on) {
                                                                           setAllowUpscale(prefs, on);
                                                                           changed();
                                                                       })),
                                          fitRow, new SettingRow(t("matte_color"), t("matte_note"), matte)}));

    // Opening the editor writes no preference, so this handler doesn't run `changed`.
    column->addWidget(section(
        t("compression_presets"),
        {new SettingRow(t("format_size_naming"), std::nullopt,
                        pillButton(t("manage_presets"), [&window] { window.host().openPresetEditor(&window); }))}));
    // The page has no parent yet; it gets one when the caller adds it to a layout.
    return page;
}

}  // namespace mirelo::ui::settings
