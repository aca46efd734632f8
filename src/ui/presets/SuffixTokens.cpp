// The token menu's rows and token insertion into the suffix text.
#include "mirelo/ui/presets/SuffixTokens.h"

#include "mirelo/core/Preset.h"

namespace mirelo::ui::presets {

// Offers a literal dash and one token per filename variable, and splices a picked token into the
// suffix text, leaving an empty selection right after it so that the next insertion follows on.
std::vector<SuffixToken> suffixTokens() {
    std::vector<SuffixToken> tokens{{"separator", QStringLiteral("-")}};
    for (FilenameVariable variable : allFilenameVariables)
        tokens.push_back({std::string(rawValue(variable)), QString::fromStdString(token(variable))});
    return tokens;
}

TokenInsertion insertToken(const QString& text, const QString& token, std::optional<TextRange> range) {
    const int n = static_cast<int>(text.size());
    TextRange chosen = range.value_or(TextRange{n, 0});
    // Comparing the length with n - location avoids a sum that could overflow. A range that does
    // not fit the text is replaced by its end, so the token is appended.
    if (chosen.location < 0 || chosen.length < 0 || chosen.location > n || chosen.length > n - chosen.location)
        chosen = {n, 0};
    QString result = text;
    result.replace(chosen.location, chosen.length, token);
    return {result, {chosen.location + static_cast<int>(token.size()), 0}};
}

QString SuffixCursor::insert(const QString& token, const QString& text, std::optional<TextRange> live) {
    // A live range wins over the remembered one, which may come from another text and is therefore
    // checked again by insertToken.
    const TokenInsertion done = insertToken(text, token, live ? live : selection_);
    selection_ = done.selection;
    return done.text;
}

}  // namespace mirelo::ui::presets
