// Texts and amounts that a view paints itself, laid over it as invisible elements that screen readers read.
#pragma once

#include <QLabel>
#include <QProgressBar>

namespace mirelo::ui {

// A label that draws nothing: the view paints the words, this carries them to screen readers.
class SpokenText : public QLabel {
public:
    explicit SpokenText(QWidget* parent);
    // The words and where the view paints them; empty words take the element away.
    void say(const QString& words, const QRect& where);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A progress bar that draws nothing; screen readers read its amount and "finished / total" in its name.
class SpokenProgress : public QProgressBar {
public:
    explicit SpokenProgress(QWidget* parent);
    void say(const QString& name, int finished, int total, const QRect& where);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mirelo::ui
