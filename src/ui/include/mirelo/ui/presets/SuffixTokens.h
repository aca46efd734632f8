// The suffix field's token menu and where a chosen token goes: the caret or selection, live or remembered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace mirelo::ui::presets {

struct SuffixToken {
    std::string name;  // the text key is "filename_variable_" followed by it
    QString token;
};

// The separator first, then every file-name variable in its order.
std::vector<SuffixToken> suffixTokens();

// A range in UTF-16 code units, as the line edit counts them.
struct TextRange {
    int location = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

struct TokenInsertion {
    QString text;
    TextRange selection;  // the caret just after the token
};

// Replaces the range with the token; a range not wholly inside the text becomes an append at the end.
TokenInsertion insertToken(const QString& text, const QString& token, std::optional<TextRange> range);

// Remembers the field's last selection, so a token chosen after the field lost focus still lands there.
class SuffixCursor {
public:
    const std::optional<TextRange>& selection() const { return selection_; }
    void remember(TextRange range) { selection_ = range; }
    // `live` is the focused field's own selection; otherwise the remembered one, else the end.
    QString insert(const QString& token, const QString& text, std::optional<TextRange> live = std::nullopt);

private:
    std::optional<TextRange> selection_;
};

}  // namespace mirelo::ui::presets
