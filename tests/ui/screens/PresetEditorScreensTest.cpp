// The preset editor under a real X server: a preset made through its widgets and processed by the pipeline,
// and its screenshots in light and dark.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QMessageBox>
#include <QTest>
#include <QWheelEvent>

#include "FakePresetStore.h"
#include "Interaction.h"
#include "Screens.h"
#include "TempDir.h"
#include "mirelo/app/AppModel.h"
#include "mirelo/app/AppPreferences.h"
#include "mirelo/pipeline/ImageProcessor.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/presets/PresetEditorSheet.h"
#include "mirelo/ui/presets/PresetStore.h"

namespace mirelo::ui::presets {
namespace {

using mirelo::testing::choose;
using mirelo::testing::click;
using mirelo::testing::saveScreenshot;
using mirelo::testing::settle;
using mirelo::testing::typeInto;
using mirelo::testing::useTheme;

// Gives each test its own folder, preferences, fake store and parent window. Sheets are children
// of the window but owned by the test body, so they are destroyed before the fixture; a child
// deleted first leaves its parent's list and is not deleted twice.
struct EditorWindow : ::testing::Test {
    mirelo::testing::TempDir folder;
    app::AppPreferences preferences{platform::UserDefaults(folder / "defaults.json")};
    FakePresetStore store;
    QWidget window;

    void SetUp() override {
        preferences.setLanguage(AppLanguage::english);
        useTheme(false);
        window.resize(900, 800);
        window.show();
    }
    // Runs even when an ASSERT ends a test early, so a failure in the dark pass does not leave the
    // dark theme on for the next test.
    void TearDown() override { useTheme(false); }

    // Opens the sheet without naming a preset to start on; tests that need a certain one build the
    // sheet themselves and pass its id. The caller owns the result and must let it go before the
    // store and the window.
    std::unique_ptr<PresetEditorSheet> open() {
        auto sheet = std::make_unique<PresetEditorSheet>(store, preferences, std::nullopt, &window);
        sheet->show();
        settle(60);
        return sheet;
    }

    // Collects the widgets that share an object name, one for each output row. The result is a
    // snapshot: choosing a format rebuilds the row, so call this again after such a change instead
    // of keeping pointers. at() on the vector throws if there are fewer rows than expected, rather
    // than reading past the end.
    template <class T>
    static std::vector<T*> all(QWidget& sheet, const char* name) {
        auto found = sheet.findChildren<T*>(QString::fromLatin1(name));
        return std::vector<T*>(found.begin(), found.end());
    }
};

TEST_F(EditorWindow, APresetMadeHereNamesItsOutputsAsThePreviewSaid) {
    // The main window's newest batch: one generated image.
    const auto source = folder / "harbour.png";
    QImage picture(1800, 1200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    ASSERT_TRUE(picture.save(QString::fromStdString(source.string())));
    // No queue runs here, so the job is filled in by hand with the size and format of the picture
    // just written. The editor's preview takes its example from it, and the pipeline later
    // processes the same file, which is what makes the two names comparable.
    app::ImageJob job;
    job.batchID = Uuid::random();
    job.source = source;
    job.width = 1800;
    job.height = 1200;
    job.sourceFormat = "PNG";
    store.jobList = {job};

    auto sheet = open();
    choose(sheet->findChild<PopupMenuControl*>("formatMenu"), "WEBP");
    choose(sheet->findChild<PopupMenuControl*>("sizeMenu"), "Width");
    typeInto(sheet->findChild<QLineEdit*>("sizeValue"), "1600");

    click(sheet->findChild<QWidget*>("addOutput"));
    // Looked up after the click, when the second row exists; index 1 is that row.
    choose(all<PopupMenuControl>(*sheet, "formatMenu").at(1), "AVIF");
    auto* suffix = all<SuffixInput>(*sheet, "suffixInput").at(1);
    typeInto(suffix->field(), "-q");
    // The menu is built and its action triggered directly, without popping it up, so no open popup
    // has to be driven. The item is found by the end of its text, as other words may stand before
    // the token.
    auto menu = suffix->menu()->buildMenu();
    for (QAction* action : menu->actions())
        if (action->text().endsWith("{width}")) action->trigger();
    settle(40);
    // The token was added behind the typed text and did not replace it.
    EXPECT_EQ(suffix->field()->text(), "-q{width}");

    // The preview under the AVIF output says what the pipeline will write.
    const auto previews = sheet->findChildren<QWidget*>("previewName");
    // One preview for two outputs: the first row has no variables in its name and shows none.
    ASSERT_EQ(previews.size(), 1);
    const std::string predicted = previews.front()->property("fullName").toString().toStdString();
    // The width is the source's 1800, since the 1600 was set on the first output and the second
    // has no resize of its own. The name is "harbour" + "-q" + "1800" + ".avif".
    EXPECT_EQ(predicted, "harbour-q1800.avif");
    saveScreenshot(*sheet, "preset-editor-two-outputs", false);

    click(sheet->findChild<QWidget*>("saveButton"));
    ASSERT_EQ(store.saves.size(), 1u);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // Each entry in saves is the list of presets handed over by one save. No preset was added, so
    // the front one is the preset that was edited. It is copied and passed to the pipeline below.
    const Preset saved = store.saves[0].front();
    ASSERT_EQ(saved.outputs.size(), 2u);
    EXPECT_EQ(saved.outputs[0].format, OutputFormat::webp);
    EXPECT_EQ(saved.outputs[0].resize.mode, ResizeMode::width);
    EXPECT_EQ(saved.outputs[0].resize.value, 1600);
    EXPECT_EQ(saved.outputs[1].format, OutputFormat::avif);
    EXPECT_EQ(saved.outputs[1].suffix, "-q{width}");
    // The test never sets this flag; inserting the token through the menu must have done it.
    // Without it the braces would have no reason to be read as a variable.
    EXPECT_TRUE(saved.outputs[1].suffixUsesVariables);

    // Processed as the automation engine calls the pipeline.
    CancellationFlag cancellation;
    // The flag is never raised, so nothing is cancelled. The number and the date in the naming
    // context don't affect this test, as neither output's name uses a variable other than the
    // width.
    const auto results = ImageProcessor::processAll(source, saved, ProcessingOptions(), std::nullopt, cancellation,
                                                    OutputNamingContext::make(1, currentDate()));
    ASSERT_EQ(results.size(), 2u);
    // Asserted for both results before any is dereferenced below, with the pipeline's own error as
    // the message.
    for (const auto& result : results) ASSERT_TRUE(result.output) << result.error.value_or("");
    EXPECT_EQ(results[0].output->url, folder / "mirelo" / "harbour.webp");
    EXPECT_EQ(results[1].output->url, folder / "mirelo" / predicted);
    EXPECT_TRUE(std::filesystem::exists(folder / "mirelo" / predicted));
}

}  // namespace
}  // namespace mirelo::ui::presets

namespace mirelo::ui::presets {
namespace {

// "Web" with two of the web set's outputs, one named with variables, and a date-named AVIF output.
Preset threeOutputs() {
    // Callers must keep the preset they get, because its id is part of the object name of its
    // button in the strip, "preset-" followed by the id.
    Preset web = namedPreset("Web");
    web.outputs = makeOutputs(OutputScheme::web);
    // Cuts the set to its first two outputs, so index 1 below is the last one until the third is
    // added.
    web.outputs.resize(2);
    web.outputs[1].filenameMode = FilenameMode::customVariables;
    web.outputs[1].customName = "banner";
    web.outputs[1].suffix = "-{index}";
    web.outputs[1].suffixUsesVariables = true;
    OutputSpec third;
    third.format = OutputFormat::avif;
    third.filenameMode = FilenameMode::dateTime;
    third.resize = {ResizeMode::scale, 50, 1000, 500};
    web.outputs.push_back(third);
    return web;
}

TEST_F(EditorWindow, Screenshots) {
    // The whole series runs once for each theme. The document is set anew at the start of each
    // pass, so edits made in the light pass don't show in the dark one. Each block has its own
    // sheet, which is gone before the next one opens.
    for (bool dark : {false, true}) {
        useTheme(dark);
        const char* theme = dark ? "dark" : "light";
        store.doc = PresetDocument();
        const Preset web = threeOutputs();
        store.doc.presets = {Preset(), web};
        {
            auto sheet = open();
            saveScreenshot(*sheet, "preset-editor-one-output", dark);
            click(
                sheet->findChild<QWidget*>(QString::fromStdString("preset-" + web.id.string()).toLatin1().constData()));
            saveScreenshot(*sheet, "preset-editor-three-outputs", dark);
            // The cards don't all fit in the form, so a second picture is taken from the end of
            // the scroll range.
            sheet->form()->verticalScrollBar()->setValue(sheet->form()->verticalScrollBar()->maximum());
            saveScreenshot(*sheet, "preset-editor-three-outputs-scrolled", dark);
            // The output sets and the delete sheet.
            click(sheet->findChild<QWidget*>("addOutputScheme"));
            auto* schemes = sheet->findChild<QWidget*>("outputSchemes");
            ASSERT_NE(schemes, nullptr);
            saveScreenshot(*schemes, "preset-editor-output-schemes", dark);
            click(schemes->findChild<QWidget*>("scheme-share"));
            // The preset had three outputs and the set brings two more, 3 + 2 = 5: choosing a set
            // adds to the outputs and does not replace them.
            EXPECT_EQ(sheet->state().draft().outputs.size(), 5u);
            click(sheet->findChild<QWidget*>("deletePreset"));
            ASSERT_NE(sheet->deleteSheet(), nullptr);
            saveScreenshot(*sheet->deleteSheet(), "preset-editor-delete", dark);
            // Rejecting closes the question without deleting, so the document stays as it was for
            // the blocks that follow.
            sheet->deleteSheet()->reject();
            settle(20);
        }
        {
            // The token field while editing: focused, a caret after a typed text, a token inserted.
            auto sheet = open();
            auto* suffix = sheet->findChild<SuffixInput*>("suffixInput");
            typeInto(suffix->field(), "-w");
            suffix->insertToken("{width}");
            settle(30);
            saveScreenshot(*sheet, "preset-editor-token-field", dark);
            // Grabs the field alone for a closer look. It is saved without saveScreenshot(), so
            // the theme has to be put into the name here, or the dark picture would overwrite the
            // light one.
            suffix->grab().save(
                QString::fromStdString((mirelo::testing::screenshotFolder() /
                                        (std::string("preset-editor-token-field-zoom-") + theme + ".png"))
                                           .string()));
        }
        {
            // The name field open on an added preset, with its refusal.
            auto sheet = open();
            click(sheet->findChild<QWidget*>("addPreset"));
            auto* field = sheet->findChild<QLineEdit*>("nameField");
            // Written in lower case and never added by this test, the name is still refused as a
            // duplicate, so the check does not need an exact copy typed earlier.
            typeInto(field, "default");
            QTest::keyClick(field, Qt::Key_Return);
            settle(40);
            EXPECT_EQ(sheet->state().nameError(), "duplicate_name");
            saveScreenshot(*sheet, "preset-editor-name-error", dark);
        }
        // Each save refusal, as the sheet shows it under the form.
        struct Refusal {
            // The name goes into the screenshot's file name and the failure message, edit puts one
            // fault into an otherwise valid preset, and code is what validation() must then
            // report.
            const char* name;
            std::function<void(Preset&)> edit;
            const char* code;
        };
        // Each entry breaks one rule alone, so the code reported can't come from another. In the
        // conflict case the copied output gets a fresh id: the two are then distinct outputs that
        // still share one destination, which is the fault under test.
        const std::vector<Refusal> refusals{
            {"dimension",
             [](Preset& p) {
                 p.outputs[0].resize = {ResizeMode::width, 0, 1000, 500};
             },
             "invalid_dimension"},
            {"suffix", [](Preset& p) { p.outputs[0].suffix = "../up"; }, "invalid_suffix"},
            {"custom-name",
             [](Preset& p) { p.outputs[0].filenameMode = FilenameMode::custom, p.outputs[0].customName = ".."; },
             "invalid_custom_name"},
            {"subfolder", [](Preset& p) { p.subfolderName = "a/b"; }, "invalid_subfolder"},
            {"folder", [](Preset& p) { p.saveMode = SaveMode::fixed; }, "choose_folder_required"},
            {"conflict", [](Preset& p) { p.outputs.push_back(p.outputs[0]), p.outputs[1].id = Uuid::random(); },
             "output_path_conflict"},
        };
        for (const Refusal& refusal : refusals) {
            Preset broken = namedPreset("Broken");
            refusal.edit(broken);
            store.doc.presets = {Preset(), broken};
            // Must be set before open(), which names no preset: the sheet then starts on the
            // document's selected one, here the broken one.
            store.doc.selectedID = broken.id;
            // A document the editor is given is valid; the fault is typed in the sheet, so hand it as a draft.
            auto sheet = open();
            store.doc.selectedID = Preset::baseID;
            click(sheet->findChild<QWidget*>("saveButton"));
            // The store's selection was moved to the base preset after opening, yet the code is
            // still the broken preset's: the save checks the drafts the sheet holds. The sheet
            // must also stay visible, so the user can correct the entry.
            EXPECT_EQ(sheet->state().validation(), refusal.code) << refusal.name;
            EXPECT_TRUE(sheet->isVisible());
            saveScreenshot(*sheet, std::string("preset-editor-error-") + refusal.name, dark);
        }
        store.doc = PresetDocument();
    }
    EXPECT_TRUE(store.saves.empty());
}

// The visible texts that do not fit the label or button that shows them.
std::vector<std::string> cutTexts(QWidget& root) {
    // Returns one line for each text, the widget's object name and the text itself, so a failed
    // comparison names the culprits. An empty result means that everything measured fits.
    // isVisibleTo() ignores clipping by a scroll area, so cards further down are measured without
    // scrolling to them.
    std::vector<std::string> cut;
    for (auto* label : root.findChildren<QLabel*>()) {
        // Rich text is skipped because plain font metrics would measure its tags as if they were
        // shown.
        if (!label->isVisibleTo(&root) || label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
        const QRect room = label->contentsRect();
        const QFontMetrics metrics(label->font());
        // A wrapping label is laid out in its own width with ample height, so it fails by needing
        // too many lines. Any other label is measured as one line.
        const QRect needed =
            label->wordWrap() ? metrics.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, label->text())
                              : QRect(0, 0, metrics.horizontalAdvance(label->text()), metrics.height());
        // One pixel of slack allows for rounding: in a room 100 wide, a text of 101 passes and one
        // of 102 is reported.
        if (needed.width() > room.width() + 1 || needed.height() > room.height() + 1)
            cut.push_back(label->objectName().toStdString() + ": " + label->text().toStdString());
    }
    // An empty field's placeholder, in the room its text would have (Qt keeps two pixels each side).
    for (auto* field : root.findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(&root) || !field->text().isEmpty() || field->placeholderText().isEmpty()) continue;
        // The option is filled in much as the field itself does before painting, so the style
        // answers with the rectangle really used for its contents. A field without a frame gets a
        // line width of 0 and so more room.
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth =
            field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        const QMargins margins = field->textMargins();
        const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() -
                         margins.left() - margins.right() - 4;
        // With contents 120 wide and no text margins the room is 120 - 4 = 116, so a placeholder
        // of 117 is reported. Unlike labels, fields get no extra pixel.
        if (QFontMetrics(field->font()).horizontalAdvance(field->placeholderText()) > room)
            cut.push_back(field->objectName().toStdString() + ": " + field->placeholderText().toStdString());
    }
    // The menu cells paint their own titles beside the chevron (the label has no meta-object of its own).
    for (auto* widget : root.findChildren<QWidget*>())
        if (auto* label = dynamic_cast<FieldLabel*>(widget);
            label && label->isVisibleTo(&root) && !label->title().isEmpty() && !label->titleFits())
            cut.push_back(label->parentWidget()->objectName().toStdString() + ": " + label->title().toStdString() +
                          " (" + std::to_string(label->fontMetrics().horizontalAdvance(label->title())) + " in " +
                          std::to_string(label->width() - 32) + ")");
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
        // The size hint includes the style's padding around the text, so a button narrower than
        // its hint counts as cut even if the bare letters might still fit.
        if (button->sizeHint().width() > button->width() + 1)
            cut.push_back(button->objectName().toStdString() + ": " + button->text().toStdString());
    }
    return cut;
}

TEST_F(EditorWindow, EnglishJapaneseAndChineseFitTheSheet) {
    const Preset web = threeOutputs();
    store.doc.presets = {Preset(), web};
    for (auto [language, code] : {std::pair{AppLanguage::english, "en"}, std::pair{AppLanguage::japanese, "ja"},
                                  std::pair{AppLanguage::simplifiedChinese, "zh"}}) {
        // Set before the sheet is built, so its texts are in this language from the start and no
        // language change has to be announced.
        preferences.setLanguage(language);
        auto sheet = open();
        saveScreenshot(*sheet, std::string("preset-editor-one-output-") + code, false);
        // Comparing with an empty list, rather than testing for emptiness, makes the failure
        // message print the texts that were cut.
        EXPECT_EQ(cutTexts(*sheet), std::vector<std::string>()) << code << ", one output";
        click(sheet->findChild<QWidget*>(QString::fromStdString("preset-" + web.id.string()).toLatin1().constData()));
        saveScreenshot(*sheet, std::string("preset-editor-three-outputs-") + code, false);
        EXPECT_EQ(cutTexts(*sheet), std::vector<std::string>()) << code << ", three outputs";
        sheet->form()->verticalScrollBar()->setValue(sheet->form()->verticalScrollBar()->maximum());
        saveScreenshot(*sheet, std::string("preset-editor-three-outputs-scrolled-") + code, false);
    }
}

TEST_F(EditorWindow, TheApplicationModelStoresWhatTheSheetSaves) {
    app::AppModel model(folder / "data", app::DesktopServices::linuxDesktop());
    ModelPresetStore modelStore(model);
    {
        // The inner block destroys the first sheet before the second one is opened on the same
        // store.
        PresetEditorSheet sheet(modelStore, preferences, std::nullopt, &window);
        sheet.show();
        settle(60);
        click(sheet.findChild<QWidget*>("addPreset"));
        // The spaces around the name are there to be trimmed: the model must end up with "Web".
        // Return is not pressed either, so saving has to take over a name that is still being
        // edited.
        typeInto(sheet.findChild<QLineEdit*>("nameField"), " Web ");
        click(sheet.findChild<QWidget*>("saveButton"));
        EXPECT_EQ(sheet.result(), QDialog::Accepted) << sheet.state().validation().value_or("");
    }
    ASSERT_EQ(model.document().presets.size(), 2u);
    EXPECT_EQ(model.document().presets[1].name, "Web");
    // Read back from disk, because the model's own document would look right even if nothing had
    // been written.
    EXPECT_EQ(PresetDocument::load(model.documentURL()).presets.size(), 2u);

    // Deleting is committed at once, whatever happens to the other drafts.
    PresetEditorSheet sheet(modelStore, preferences, model.document().presets[1].id, &window);
    sheet.show();
    settle(60);
    click(sheet.findChild<QWidget*>("deletePreset"));
    ASSERT_NE(sheet.deleteSheet(), nullptr);
    click(sheet.deleteSheet()->findChild<QWidget*>("confirmDelete"));
    // The save button was not clicked after confirming, yet the model has one preset fewer.
    EXPECT_EQ(model.document().presets.size(), 1u);
    // The preset being edited is gone, so the sheet falls back to the base preset.
    EXPECT_TRUE(sheet.state().isBase());
}

TEST_F(EditorWindow, DraggingTheSliderWritesWholeLevels) {
    auto sheet = open();
    auto* slider = sheet->findChild<QualitySlider*>("qualitySlider");
    ASSERT_NE(slider, nullptr);
    const int y = 16;
    const int middle = slider->width() / 2;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(middle, y));
    // Moves from the middle to near the right end in steps of 7. For a slider 200 wide that is
    // 100, 107 and so on to 191, and the release at 195 is the final position.
    for (int x = middle; x <= slider->width() - 5; x += 7) {
        // A move has no button of its own, hence NoButton; the held button goes in the list of
        // pressed ones after it. Without that the slider could not tell a drag from a passing
        // pointer.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), slider->mapToGlobal(QPointF(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    settle(20);
    // Rebuilding the form while the value changes would delete the widget that holds the mouse and
    // end the drag, so it must be the same object after the moves.
    EXPECT_EQ(sheet->findChild<QualitySlider*>("qualitySlider"), slider) << "the dragged slider stays";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 5, y));
    settle(20);
    EXPECT_EQ(sheet->state().draft().quality, Quality::highest);
    EXPECT_EQ(sheet->findChild<QLabel*>("qualityLevel")->text(), "Highest");
    EXPECT_EQ(sheet->findChild<QLabel*>("summary")->text(), "Highest \u00B7 Original size \u00B7 Original format");
    // One PNG output at the highest level is lossless, in the header and the card.
    choose(sheet->findChild<PopupMenuControl*>("formatMenu"), "PNG");
    // The quality was not touched since the check above; the format alone turns "Highest" into
    // "Lossless".
    EXPECT_EQ(sheet->findChild<QLabel*>("qualityLevel")->text(), "Lossless");
    EXPECT_EQ(sheet->findChild<QLabel*>("summary")->text(), "Lossless \u00B7 Original size \u00B7 PNG");
}

TEST_F(EditorWindow, InitialFocusAndClosing) {
    auto sheet = open();
    // Focus is looked up through the application, so the sheet must be shown and settled first,
    // which open() takes care of.
    EXPECT_EQ(QApplication::focusWidget(), sheet->findChild<QWidget*>("presetInitialFocus"));
    // Without changes Escape closes at once.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    settle(20);
    EXPECT_FALSE(sheet->isVisible());

    // The new sheet is built before the assignment deletes the old one, so for a moment both are
    // children of the window. Pointers into the first sheet are invalid from here on.
    sheet = open();
    // One changed option makes the draft differ from the stored preset, which is enough for
    // closing to ask first.
    click(sheet->findChild<QWidget*>("overwrite"));
    click(sheet->findChild<QWidget*>("closeButton"));
    ASSERT_NE(sheet->discardConfirmation(), nullptr);
    // The sheet stays open behind the question and closes only after the answer. In neither round
    // does anything reach the store.
    EXPECT_TRUE(sheet->isVisible());
    click(sheet->discardConfirmation()->findChild<QWidget*>("discard"));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(store.saves.empty());
}

}  // namespace
}  // namespace mirelo::ui::presets

namespace mirelo::ui::presets {
namespace {

TEST_F(EditorWindow, ATokenLandsAtTheCaretAfterTheRowWasRebuilt) {
    auto sheet = open();
    auto* suffix = sheet->findChild<SuffixInput*>("suffixInput");
    typeInto(suffix->field(), "ab");
    // Puts the caret between the two letters, where a token at the start, in the middle and at the
    // end can be told apart.
    suffix->field()->setCursorPosition(1);
    // Choosing a format rebuilds the row, suffix field and all.
    choose(sheet->findChild<PopupMenuControl*>("formatMenu"), "WEBP");
    // Fetched again because the earlier field belonged to the old row; suffix must not be used
    // after the rebuild.
    auto* rebuilt = sheet->findChild<SuffixInput*>("suffixInput");
    ASSERT_NE(rebuilt, nullptr);
    ASSERT_EQ(rebuilt->field()->text(), "ab");
    rebuilt->insertToken("{index}");
    settle(20);
    // The test sets no caret in the new field, so the position has to be carried over from the old
    // one. Had it been lost to the end, the text would be "ab{index}".
    EXPECT_EQ(rebuilt->field()->text(), "a{index}b");
    // The field and the draft are checked apart, since the draft is what a save would write.
    EXPECT_EQ(sheet->state().draft().outputs.front().suffix, "a{index}b");
}

TEST_F(EditorWindow, AStripOfManyPresetsScrollsWithTheWheelAndShowsTheCurrentOne) {
    store.doc.presets = {Preset()};
    // With the base preset this makes 15 buttons, too many for the strip, and the last one is out
    // of sight unless the sheet scrolls to it.
    for (int n = 1; n <= 14; ++n) store.doc.presets.push_back(namedPreset("Batch " + std::to_string(n)));
    const Preset last = store.doc.presets.back();
    // Built here and not with open(), because it has to start on the last preset.
    auto sheet = std::make_unique<PresetEditorSheet>(store, preferences, last.id, &window);
    sheet->show();
    settle(80);
    // The sheet keeps its width, so the header and footer line up with the cards.
    EXPECT_EQ(sheet->width(), 620);
    auto* strip = sheet->findChild<QScrollArea*>("presetStrip");
    ASSERT_NE(strip, nullptr);
    // Maps the button into the strip's viewport and asks for the whole of it to be inside, so a
    // button cut at the edge counts as unseen. It is looked up at each call, as switching presets
    // may replace the buttons, and a missing one gives false instead of a crash.
    const auto seen = [&](const Preset& preset) {
        auto* button = sheet->findChild<QWidget*>(QString::fromStdString("preset-" + preset.id.string()));
        if (!button) return false;
        const QRect box(button->mapTo(strip->viewport(), QPoint(0, 0)), button->size());
        return strip->viewport()->rect().contains(box);
    };
    EXPECT_TRUE(seen(last)) << "the current preset is out of view";
    EXPECT_FALSE(seen(store.doc.presets.front()));

    // A wheel turned towards the user moves the strip back to the start.
    QScrollBar* bar = strip->horizontalScrollBar();
    // Needed for the next check: from 0 the strip could not move any further towards the start.
    ASSERT_GT(bar->value(), 0);
    const int before = bar->value();
    const QPoint at = strip->viewport()->rect().center();
    // The turn of 120, one notch of a common wheel, is on the vertical axis, while the strip
    // scrolls sideways; the strip has to turn one into the other. The event is sent to the
    // viewport, which is where a scroll area receives its wheel events.
    QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    EXPECT_LT(bar->value(), before);
    // Far more turns than are needed, so the test doesn't depend on the size of one step. A scroll
    // bar stops at its minimum, so the surplus does no harm.
    for (int turn = 0; turn < 60; ++turn) {
        QWheelEvent again(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &again);
    }
    EXPECT_TRUE(seen(store.doc.presets.front()));

    // Switching keeps the strip where the user left it, as long as the new current preset is in view.
    const int scrolled = bar->value();
    // The second preset lies beside the first, which was just seen in view, so there is no reason
    // for the strip to scroll.
    click(sheet->findChild<QWidget*>(QString::fromStdString("preset-" + store.doc.presets[1].id.string())));
    settle(40);
    EXPECT_EQ(sheet->state().draft().id, store.doc.presets[1].id);
    // The strip is looked up again in case the switch rebuilt it, so the value compared is that of
    // the strip now showing.
    EXPECT_EQ(sheet->findChild<QScrollArea*>("presetStrip")->horizontalScrollBar()->value(), scrolled);
    saveScreenshot(*sheet, "preset-editor-many-presets", false);
}

TEST_F(EditorWindow, TheDiscardQuestionHasRoomForItsTitle) {
    for (auto language : {AppLanguage::english, AppLanguage::japanese, AppLanguage::simplifiedChinese}) {
        preferences.setLanguage(language);
        auto sheet = open();
        // The question appears only if there is something to lose, so an option is changed before
        // the close button is clicked.
        click(sheet->findChild<QWidget*>("overwrite"));
        click(sheet->findChild<QWidget*>("closeButton"));
        QMessageBox* box = sheet->discardConfirmation();
        ASSERT_NE(box, nullptr);
        settle(30);
        // The title is measured in bold, the wider case, since the bar that draws it belongs to
        // the window manager and its font isn't known here.
        QFont bold = box->font();
        bold.setBold(true);
        // The window manager's title bar shows the title beside its buttons, which take about 120.
        EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 120)
            << box->windowTitle().toStdString();
        // Rejecting the question leaves the sheet open. The end of the loop's body destroys it, so
        // the next language starts with a new sheet.
        box->reject();
        settle(20);
    }
}

}  // namespace
}  // namespace mirelo::ui::presets
