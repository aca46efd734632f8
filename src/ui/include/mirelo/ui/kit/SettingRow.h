// One row of a settings list: a title, an optional wrapping subtitle, and the caller's control on the right.
#pragma once

#include <optional>

#include <QString>
#include <QWidget>

namespace mirelo::ui {

class SettingRow : public QWidget {
public:
    // An absent subtitle makes the short row; an empty one still counts as present.
    SettingRow(const QString& title, std::optional<QString> subtitle, QWidget* control, QWidget* parent = nullptr);
};

}  // namespace mirelo::ui
