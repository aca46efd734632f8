// Qt's own texts (the file and colour dialogs, the standard buttons) in the chosen language.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

class QTranslator;

namespace mirelo::ui {

// Qt ships its translations apart from the program (Debian: qt6-translations-l10n); where they are missing,
// Qt's dialogs stay English and nothing else changes.
class QtTranslations {
public:
    // `folder`: where Qt's catalogues lie; none: where this Qt was built to look.
    explicit QtTranslations(std::optional<QString> folder = std::nullopt);
    ~QtTranslations();
    QtTranslations(const QtTranslations&) = delete;
    QtTranslations& operator=(const QtTranslations&) = delete;

    // Installs Qt's catalogue for a text-table code ("en", "ja", "zh-Hans", "zh-Hant") on the application,
    // replacing the last; true when one is in use afterwards. English needs none.
    bool use(std::string_view code);

    // The catalogue's locale for a text-table code: "ja", "zh_CN", "zh_TW"; none for English and unknown codes.
    static std::optional<QString> catalogueLocale(std::string_view code);

private:
    QString folder_;
    std::string code_;
    std::unique_ptr<QTranslator> translator_;
};

}  // namespace mirelo::ui
