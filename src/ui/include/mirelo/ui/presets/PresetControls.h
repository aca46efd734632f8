// The preset editor's own controls: the five-step quality slider, the suffix field with its token menu,
// the small switch, and the label of a menu cell.
#pragma once

#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QSlider>
#include <QString>
#include <QWidget>

#include "mirelo/ui/kit/ButtonLabel.h"
#include "mirelo/ui/presets/SuffixTokens.h"

class QLineEdit;

namespace mirelo::app {
class AppPreferences;
}

namespace mirelo::ui {
class FocusTracker;
class PopupMenuControl;
}

namespace mirelo::ui::presets {

// A button label of text (and optionally a symbol) in a font.
ButtonLabel buttonText(const QString& text, const QFont& font, std::string icon = {});

// A slider over the levels 1 to 5 that paints itself: grey track, accent fill to the knob, five ticks on top.
class QualitySlider : public QSlider {
public:
    explicit QualitySlider(QWidget* parent = nullptr);
    ~QualitySlider() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The keyboard focus shows as a ring around the knob.
    std::unique_ptr<FocusTracker> focus_;
};

// One output's suffix: a borderless line edit on a rounded field, and a menu that inserts tokens at the
// caret or selection the field last had.
class SuffixInput : public QWidget {
public:
    using Changed = std::function<void(const QString&)>;
    // `cursor` outlives the input when the caller keeps it (one per output), so a rebuilt row keeps the caret.
    SuffixInput(const app::AppPreferences& preferences, const QString& text, std::shared_ptr<SuffixCursor> cursor,
                Changed changed, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    // What a token menu item does; public so tests can choose an item without a running menu.
    void insertToken(const QString& token);
    PopupMenuControl* menu() const { return menu_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recordSelection();

    QLineEdit* field_;
    PopupMenuControl* menu_;
    std::shared_ptr<SuffixCursor> cursor_;
    Changed changed_;
};

// A small on/off switch: a 30 × 18 track with room around it for the keyboard focus ring.
class SmallSwitch : public QAbstractButton {
public:
    explicit SmallSwitch(const QString& accessibleName, QWidget* parent = nullptr);
    ~SmallSwitch() override;
    QSize sizeHint() const override { return {36, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<FocusTracker> focus_;
};

// A menu cell's label: the title on one line (or none) and a 30 × 38 column with the up-down chevron.
class FieldLabel : public QWidget {
public:
    explicit FieldLabel(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    const QString& title() const { return title_; }
    // The narrowest width at which the title still shows whole, in the smaller font.
    int compactWidth() const;
    // Whether the title shows whole at the label's present width.
    bool titleFits() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The font the title is drawn in at the present width.
    QFont titleFont() const;

    QString title_;
};

}  // namespace mirelo::ui::presets
