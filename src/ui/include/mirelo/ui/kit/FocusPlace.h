// Where the keyboard focus was among views that are rebuilt, so it can be put back on the new look-alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace mirelo::ui {

// The focused control told apart by its kind, its accessible name and how many look-alikes come before
// it in the Tab order under the given roots.
struct FocusPlace {
    std::string kind;
    QString name;
    int ordinal = 0;

    // The focused widget's place under `roots`, when the focus is there.
    static std::optional<FocusPlace> of(const std::vector<QWidget*>& roots);
    // Focuses the control in the same place under `roots`; false when there is none.
    bool restore(const std::vector<QWidget*>& roots) const;
};

}  // namespace mirelo::ui
