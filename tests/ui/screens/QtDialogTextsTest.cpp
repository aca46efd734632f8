// Qt's own dialogs in the chosen language, where Qt's translations are installed, and a chooser's prompt
// shown inside it rather than cut in its title.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

#include "Screens.h"
#include "TempDir.h"
#include "mirelo/ui/kit/FolderChooser.h"
#include "mirelo/ui/kit/QtTranslations.h"

namespace mirelo::ui {
namespace {

// Builds real message boxes and file choosers after switching Qt's translations, and reads the
// texts back from their buttons and labels. Each probe makes a new dialog, so it shows the
// language in force at that moment. Whether translated texts can be expected hangs on one
// catalogue file: without it the first test skips its second half, while the second test still
// checks where the prompt stands and leaves out only the button texts.
bool qtCataloguesInstalled() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm");
}

// The box is never shown. Its buttons get their texts when it is built, so a call after a language
// switch reads the new language.
QString cancelButtonText() {
    QMessageBox box(QMessageBox::Question, "t", "x", QMessageBox::Ok | QMessageBox::Cancel);
    return box.button(QMessageBox::Cancel)->text();
}

TEST(QtDialogTexts, StandardButtonsFollowTheLanguageAndStayEnglishWithoutCatalogues) {
    const QString english = cancelButtonText();
    ASSERT_EQ(english, "Cancel");
    // No catalogues where they are looked for: English stays, nothing fails.
    {
        mirelo::testing::TempDir empty;
        QtTranslations missing(QString::fromStdString(empty.path().string()));
        EXPECT_FALSE(missing.use("ja"));
        EXPECT_EQ(cancelButtonText(), english);
    }
    if (!qtCataloguesInstalled()) GTEST_SKIP() << "qt6-translations-l10n comes with scripts/install-deps";
    QtTranslations texts;
    for (const char* code : {"ja", "zh-Hans", "zh-Hant"}) {
        ASSERT_TRUE(texts.use(code)) << code;
        EXPECT_NE(cancelButtonText(), english) << code;
    }
    EXPECT_EQ(cancelButtonText(), "取消");  // zh-Hant
    // English reports false, as a missing catalogue does, yet it must also take away the zh-Hant
    // texts left by the loop; the next line checks that.
    EXPECT_FALSE(texts.use("en"));
    EXPECT_EQ(cancelButtonText(), english);
    EXPECT_EQ(QtTranslations::catalogueLocale("zh-Hans"), QString("zh_CN"));
    EXPECT_FALSE(QtTranslations::catalogueLocale("de"));
}

TEST(QtDialogTexts, TheChoosersPromptStandsInsideItAboveEverything) {
    mirelo::testing::TempDir folder;
    const bool translated = qtCataloguesInstalled();
    QtTranslations texts;
    // The result is ignored on purpose: the layout checks below hold with or without catalogues.
    texts.use("ja");
    for (const bool dark : {false, true}) {
        testing::useTheme(dark);
        QFileDialog chooser(nullptr, "クリップボードフォルダ", QString::fromStdString(folder.path().string()));
        chooser.setFileMode(QFileDialog::Directory);
        chooser.setOption(QFileDialog::ShowDirsOnly);
        const QString prompt =
            "クリップボードの画像には元のフォルダがありません。圧縮をオンにするには、結果の保存先を選択してください。";
        showPrompt(chooser, prompt);
        auto* label = chooser.findChild<QLabel*>("folderChooserPrompt");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), prompt);
        auto* grid = qobject_cast<QGridLayout*>(chooser.layout());
        ASSERT_NE(grid, nullptr);
        int row = -1, column = -1, rows = 0, columns = 0;
        // If the label is not in the grid, indexOf gives -1 and row stays at -1, so the check for
        // row 0 fails.
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        EXPECT_EQ(row, 0);
        EXPECT_EQ(columns, grid->columnCount());
        chooser.resize(760, 460);
        testing::saveScreenshot(chooser, "folder-chooser-prompt-ja", dark);
        EXPECT_TRUE(label->isVisible());
        // Every other part of the dialog lies below the prompt.
        for (auto* box : chooser.findChildren<QDialogButtonBox*>()) EXPECT_GT(box->y(), label->geometry().bottom());
        if (translated) {
            for (auto* box : chooser.findChildren<QDialogButtonBox*>())
                EXPECT_NE(box->button(QDialogButtonBox::Cancel)->text(), "Cancel");
        }
    }
}

}  // namespace
}  // namespace mirelo::ui
