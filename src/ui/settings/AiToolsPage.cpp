// The AI tools page: the introduction and guide, the Codex card, and the command-line guide.
#include <QClipboard>
#include <QDialog>
#include <QFileInfo>
#include <QShortcut>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "SettingsParts.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/SettingRow.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/settings/CliGuide.h"
#include "mirelo/ui/settings/SettingsWindow.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

namespace mirelo::ui::settings {

namespace {
// Every copy replaces the clipboard with exactly one plain string.
void copyText(const std::string& value) { QGuiApplication::clipboard()->setText(QString::fromStdString(value)); }

// The tool's desktop entry, when one is installed; it is started through gtk-launch with an argument vector.
std::optional<QString> codexDesktopEntry() {
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, "codex.desktop");
    // Both parts are required: an entry that gtk-launch cannot start counts as absent, and a
    // configured card then gets no open button.
    if (entry.isEmpty() || QStandardPaths::findExecutable("gtk-launch").isEmpty()) return std::nullopt;
    return entry;
}

// A small busy indicator.
QWidget* progressIndicator() {
    auto* bar = new QProgressBar;
    // An empty range from 0 to 0 puts Qt's progress bar into busy mode, which shows movement
    // instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(60, 6);
    return bar;
}

// Makes a wrapped, tinted block whose text can be selected with the mouse, so a command can also
// be copied by hand. The guide reuses it for its example prompts and then swaps the font.
QLabel* commandBlock(const QString& command) {
    auto* label = new QLabel(command);
    QFont mono = kitFont(12);
    mono.setFamily("monospace");
    // The hint lets Qt choose another fixed-width font when the named family is not found.
    mono.setStyleHint(QFont::Monospace);
    label->setFont(mono);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setContentsMargins(12, 10, 12, 10);
    label->setStyleSheet("QLabel { background: palette(midlight); border-radius: 8px; }");
    return label;
}

// Fills one dialog with either guide. The command-line version shows two commands and adds a copy
// button; the other shows numbered steps and examples at a fixed height. The done button and the
// Return key are common to both. The dialog is opened without blocking, so the function returns
// while it is still up and the button lambdas must not refer to locals: path and the dialog
// pointer are captured by value.
void showGuide(SettingsWindow& window, bool commandLine) {
    const app::AppPreferences& prefs = window.host().preferences();
    const auto t = [&](std::string_view key) { return text(prefs, key); };
    auto* dialog = new QDialog(&window);
    // The window is the parent, so without this flag each closed guide would stay in memory until
    // the window itself is destroyed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(620);
    if (!commandLine) dialog->setFixedHeight(500);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new TextLabel(t(commandLine ? "cli_guide" : "ai_tools_guide"), kitFont(20, QFont::DemiBold)));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (commandLine) {
        const std::string path = window.host().executablePath();
        column->addWidget(note(t("cli_example_note"), 13));
        column->addWidget(commandBlock(QString::fromStdString(cliExampleCommand(path))));
        column->addWidget(note(t("cli_help_note")));
        column->addWidget(commandBlock(QString::fromStdString(cliHelpCommand(path))));
        // Built from the copied path by the same function as the block above, so the clipboard
        // receives the text that is shown.
        buttons->addWidget(pillButton(t("cli_copy_example"), [path] { copyText(cliExampleCommand(path)); }));
    } else {
        column->addWidget(new TextLabel(t("ai_guide_steps"), kitFont(13, QFont::DemiBold)));
        for (int n = 1; n <= 3; ++n) {
            auto* step = new QHBoxLayout;
            step->setSpacing(8);
            step->addWidget(new TextLabel(QString::number(n) + ".", kitFont(13), Theme::secondary), 0, Qt::AlignTop);
            // The keys run from ai_guide_step_1 to ai_guide_step_3; a further step needs both a
            // new text and a higher loop limit.
            auto* body = note(t("ai_guide_step_" + std::to_string(n)), 13);
            body->setColor(Theme::primary);
            step->addWidget(body, 1);
            column->addLayout(step);
        }
        column->addWidget(new TextLabel(t("ai_guide_examples"), kitFont(13, QFont::DemiBold)));
        for (const char* key : {"ai_guide_example_images", "ai_guide_example_pdf"}) {
            auto* example = commandBlock(t(key));
            example->setFont(kitFont(13));
            column->addWidget(example);
        }
        // Takes up what is left of the fixed height, which keeps the buttons at the bottom.
        column->addStretch(1);
    }
    auto* done = pillButton(t("done"), [dialog] { dialog->accept(); });
    // Return closes the guide, as the default button would.
    auto* returnKey = new QShortcut(QKeySequence(Qt::Key_Return), dialog);
    QObject::connect(returnKey, &QShortcut::activated, dialog, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
    keepOnScreen(*dialog);
    dialog->open();
}
}  // namespace

// Builds the page from the Codex state the window holds at this moment; a later change of state
// shows only when the page is built again. The button lambdas refer to the window, the host or the
// preferences, so those must outlive the page.
QWidget* aiToolsPage(SettingsWindow& window) {
    SettingsHost& host = window.host();
    const app::AppPreferences& prefs = host.preferences();
    const auto t = [&](std::string_view key) { return text(prefs, key); };
    const CodexCard& card = window.state().codex;

    QVBoxLayout* column = nullptr;
    QWidget* page = newPage(column);

    auto* intro = new QHBoxLayout;
    intro->setSpacing(16);
    intro->addWidget(note(t("ai_tools_intro"), 13), 1, Qt::AlignTop);
    intro->addWidget(pillButton(t("ai_tools_guide"), [&window] { showGuide(window, false); }), 0, Qt::AlignTop);
    column->addLayout(intro);

    // Looked up on each build, then used twice: it tells the card whether opening is possible, and
    // it is copied into the open button.
    const auto entry = codexDesktopEntry();
    QWidget* control = nullptr;
    switch (card.control(entry.has_value())) {
        case CodexControl::progress: control = progressIndicator(); break;
        // Leaves control null, so the row is created without a control.
        case CodexControl::none: break;
        case CodexControl::connect:
            control = pillButton(t("codex_connect"), [&window] { window.connectCodex(); });
            break;
        case CodexControl::open:
            control = pillButton(t("codex_open"), [entry] {
                // gtk-launch expects the desktop file's name without folder or suffix, so a path
                // ending in /codex.desktop is passed as codex. The entry has a value here, because
                // the card answers open only when told that it can be opened. A detached process
                // keeps running after this program ends.
                QProcess::startDetached("gtk-launch", QStringList{QFileInfo(*entry).completeBaseName()});
            });
            break;
        case CodexControl::copyPath:
            control = pillButton(t("codex_copy_path"), [&host] { copyText(host.executablePath()); });
            break;
    }
    std::vector<QWidget*> rows{
        new SettingRow(t("codex_integration"), QString::fromStdString(prefs.text(card.statusKey())), control)};
    if (card.showsTryRow())
        rows.push_back(new SettingRow(t("codex_try_title"), std::nullopt, pillButton(t("codex_copy_prompt"), [&prefs] {
                                          copyText(prefs.text("codex_sample_prompt"));
                                      })));
    column->addWidget(section("Codex", rows));

    column->addWidget(new Card(new SettingRow(
        t("cli_section"), std::nullopt, pillButton(t("cli_open_guide"), [&window] { showGuide(window, true); }))));
    return page;
}

}  // namespace mirelo::ui::settings
