// A text in a kit colour and font that follows the theme it is drawn in, optionally wrapped to a few lines.
#pragma once

#include <optional>

#include <QLabel>

#include "mirelo/ui/kit/Theme.h"

namespace mirelo::ui {

class TextLabel : public QLabel {
public:
    TextLabel(const QString& text, const QFont& font, AdaptiveColor color = Theme::primary, QWidget* parent = nullptr);

    void setColor(AdaptiveColor color, double opacity = 1.0);
    // The accent is one colour in both appearances.
    void setAccentColor();
    // Wraps onto at most `lines` lines, the last one cut with an ellipsis; 0 wraps without limit.
    void setMaximumLines(int lines);
    // Where text that does not fit is cut: a single line then shrinks below its text and is cut there,
    // and a wrapped one cuts its last line there. Wrapped lines cut at their end unless set.
    void setElideMode(Qt::TextElideMode mode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString clipped(int width) const;
    void recolor();

    AdaptiveColor color_;
    double opacity_ = 1.0;
    bool accent_ = false;
    int maximumLines_ = -1;  // -1: one line, as given
    std::optional<Qt::TextElideMode> elide_;
    bool recoloring_ = false;
};

}  // namespace mirelo::ui
