// A wrapping label asked for its height with more width than it may take answers for the width it gets.
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "Screens.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/TextLabel.h"

namespace mirelo::ui {
namespace {

TEST(TextLabelWrap, AWideLayoutGivesACappedLabelAllItsLines) {
    QWidget page;
    page.resize(1120, 400);
    auto* column = new QVBoxLayout(&page);
    auto* label = new TextLabel(QString(40, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("word ")),
                                kitFont(13), Theme::secondary, &page);
    label->setMaximumLines(0);
    label->setMaximumWidth(120);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    page.show();
    testing::settle();
    EXPECT_EQ(label->heightForWidth(1120), label->heightForWidth(120));
    EXPECT_GT(label->height(), 2 * QFontMetrics(label->font()).lineSpacing());
}

}  // namespace
}  // namespace mirelo::ui
