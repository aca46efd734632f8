// Laying out a setting row: the texts on the left, at least 16 of space, the control on the right.
#include "mirelo/ui/kit/SettingRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/TextLabel.h"

namespace mirelo::ui {

SettingRow::SettingRow(const QString& title, std::optional<QString> subtitle, QWidget* control, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(14);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addStretch(1);
    texts->addWidget(new TextLabel(title, kitFont(13), Theme::primary, this));
    if (subtitle) {
        auto* detail = new TextLabel(*subtitle, kitFont(12), Theme::secondary, this);
        detail->setWordWrap(true);
        texts->addWidget(detail);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // The flexible space between texts and control is at least 16, besides the row's spacing on each side.
    row->addSpacing(16);
    if (control) row->addWidget(control, 0, Qt::AlignVCenter);
    setMinimumHeight(subtitle ? 74 : 52);
}

}  // namespace mirelo::ui
