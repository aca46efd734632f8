// The invisible reading elements over painted texts and bars.
#include "mirelo/ui/kit/SpokenText.h"

#include <algorithm>

namespace mirelo::ui {
namespace {

void quiet(QWidget& element) {
    element.setAttribute(Qt::WA_TransparentForMouseEvents);
    element.setFocusPolicy(Qt::NoFocus);
    element.hide();
}

}  // namespace

SpokenText::SpokenText(QWidget* parent) : QLabel(parent) { quiet(*this); }

void SpokenText::say(const QString& words, const QRect& where) {
    setText(words);
    setGeometry(where);
    setVisible(!words.isEmpty());
}

void SpokenText::paintEvent(QPaintEvent*) {}

SpokenProgress::SpokenProgress(QWidget* parent) : QProgressBar(parent) {
    quiet(*this);
}

void SpokenProgress::say(const QString& name, int finished, int total, const QRect& where) {
    // The value interface gives the amount; the name says it as the panel does, "finished / total".
    setAccessibleName(name + QStringLiteral(" ") + QString::number(finished) + QStringLiteral(" / ") +
                      QString::number(total));
    setRange(0, std::max(total, 0));
    setValue(std::clamp(finished, 0, std::max(total, 0)));
    setGeometry(where);
    show();
}

void SpokenProgress::paintEvent(QPaintEvent*) {}

}  // namespace mirelo::ui
