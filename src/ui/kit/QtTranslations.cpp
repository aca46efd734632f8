// Loading and swapping Qt's own catalogue as the language changes.
#include "mirelo/ui/kit/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace mirelo::ui {

// Keeps at most one of Qt's own translation catalogues installed in the application, matching the
// language code last passed in. A change of code removes the old translator, maps the code to a
// locale and loads that catalogue from the folder. The result tells whether a catalogue is in
// place.
QtTranslations::QtTranslations(std::optional<QString> folder)
    : folder_(folder.value_or(QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {}

QtTranslations::~QtTranslations() {
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
}

std::optional<QString> QtTranslations::catalogueLocale(std::string_view code) {
    if (code == "ja") return QStringLiteral("ja");
    if (code == "zh-Hans") return QStringLiteral("zh_CN");
    if (code == "zh-Hant") return QStringLiteral("zh_TW");
    return std::nullopt;
}

bool QtTranslations::use(std::string_view code) {
    // A repeated code returns the earlier outcome without touching the disk, so a failed load is
    // not retried until another code comes between.
    if (code == code_) return translator_ != nullptr;
    code_ = std::string(code);
    if (translator_) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    const auto locale = catalogueLocale(code);
    if (!locale) return false;
    auto translator = std::make_unique<QTranslator>();
    // "qtbase" holds the dialogs and the standard buttons.
    if (!translator->load(QStringLiteral("qtbase_") + *locale, folder_)) return false;
    // The application does not own an installed translator, so the member keeps it alive.
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    return true;
}

}  // namespace mirelo::ui
