// The settings pages' building blocks drawn with the kit.
#include "SettingsParts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/Containers.h"
#include "mirelo/ui/kit/EasedAmount.h"
#include "mirelo/ui/kit/Fonts.h"
#include "mirelo/ui/kit/Icons.h"
#include "mirelo/ui/kit/PopupMenuControl.h"
#include "mirelo/ui/kit/TextLabel.h"
#include "mirelo/ui/presets/PresetControls.h"
#include "mirelo/ui/settings/SettingsWindow.h"

namespace mirelo::ui::settings {

// Builds the shared pieces of the settings pages: texts, columns, titled cards, switches, buttons
// and menus. Each control is made from a value read beforehand and reports user input through a
// callback, without touching the store itself. A page's callback normally writes the preference
// and then runs the function from afterWrite, which announces the change and queues a rebuild of
// the window.
QString text(const app::AppPreferences& preferences, std::string_view key) {
    return QString::fromStdString(preferences.text(key));
}

// `column` is an output: it is pointed at the new page's layout, which belongs to the page, so the
// caller adds blocks through it and must not delete it.
QWidget* newPage(QVBoxLayout*& column, int spacing) {
    auto* page = new QWidget;
    column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return page;
}

// Holds the window by reference, so it may run only while the window exists. Handlers of the
// window's own controls meet this. refresh only queues the rebuild, so the calling control isn't
// replaced in the middle of its signal.
std::function<void()> afterWrite(SettingsWindow& window) {
    return [&window] {
        window.host().preferencesChanged();
        window.refresh();
    };
}

// The lookup refers to the preferences without copying them and must not outlive them.
TextLookup lookupOf(const app::AppPreferences& preferences) {
    return [&preferences](std::string_view key) { return preferences.text(key); };
}

namespace {
class Line : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::of(*this).color(Theme::border)); }
};
}  // namespace

QWidget* divider() {
    auto* line = new Line;
    line->setFixedHeight(1);
    return line;
}

TextLabel* note(const QString& value, int pixelSize) {
    auto* label = new TextLabel(value, kitFont(pixelSize), Theme::secondary);
    label->setWordWrap(true);
    return label;
}

// The rows pass into the card's widget tree, so a row can be used in one section only.
QWidget* section(const QString& title, const std::vector<QWidget*>& rows) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new TextLabel(title, kitFont(12), Theme::secondary));
    auto* inner = new QWidget;
    auto* stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Dividers go between rows and not around them: three rows get two, before the second and
        // the third.
        if (i > 0) stack->addWidget(divider());
        stack->addWidget(rows[i]);
    }
    column->addWidget(new Card(inner));
    return box;
}

QWidget* switchControl(const QString& accessibleName, bool on, std::function<void(bool)> changed, bool enabled) {
    auto* control = new presets::SmallSwitch(accessibleName);
    // Set before the connection is made, because setChecked emits toggled when the state changes.
    // Connected earlier, building a page with a switch that is on would write the preference and
    // queue another rebuild, again and again.
    control->setChecked(on);
    control->setEnabled(enabled);
    QObject::connect(control, &QAbstractButton::toggled, control, [changed](bool value) { changed(value); });
    return control;
}

PillButton* pillButton(const QString& title, std::function<void()> pressed, bool prominent) {
    auto* button = new PillButton(presets::buttonText(title, kitFont(13)), prominent);
    // The lambda drops the checked flag that clicked carries, since `pressed` takes no argument.
    QObject::connect(button, &QAbstractButton::clicked, button, [pressed] { pressed(); });
    return button;
}

namespace {
// The choice's face: the title, 10 points, then the chevron in a 22-point circle that dims on hover. The
// capsule of the keyboard focus ring runs around both, so they keep clear of its ends.
constexpr int ringLead = 10;
constexpr int ringTrail = 4;
class ChoiceLabel : public QWidget {
public:
    explicit ChoiceLabel(const QString& title) : title_(title), hover_(*this, 120) {}
    // Has to agree with paintEvent. A title 50 wide gives 10 + 50 + 10 + 22 + 4 = 96; the circle
    // then starts at 70, and the text gets 70 - 10 - 10 = 50, exactly its width. An empty title
    // leaves 26, the circle and its trailing gap.
    QSize sizeHint() const override {
        const int textWidth =
            title_.isEmpty() ? 0 : ringLead + QFontMetrics(kitFont(13)).horizontalAdvance(title_) + 10;
        return {textWidth + 22 + ringTrail, 32};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent*) override { hover_.set(true, true); }
    void leaveEvent(QEvent*) override { hover_.set(false, true); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Theme theme = Theme::of(*this);
        painter.setFont(kitFont(13));
        painter.setPen(theme.color(Theme::primary));
        const QRectF circle(width() - ringTrail - 22, (height() - 22) / 2.0, 22, 22);
        painter.drawText(QRectF(ringLead, 0, circle.left() - 10 - ringLead, height()),
                         Qt::AlignVCenter | Qt::AlignLeft, title_);
        painter.setPen(Qt::NoPen);
        // The fill's strength goes from 1.0 at rest to 0.65 under the pointer, following the eased
        // hover value.
        painter.setBrush(theme.color(Theme::selected, 1.0 - 0.35 * hover_.value()));
        painter.drawEllipse(circle);
        const QPixmap chevron =
            Icons::installed().pixmap("chevron.up.chevron.down", 11, theme.color(Theme::primary), devicePixelRatioF());
        // Moves back by half of the 11-point icon to centre it in the circle.
        painter.drawPixmap(QPointF(circle.center().x() - 5.5, circle.center().y() - 5.5), chevron);
    }

private:
    QString title_;
    EasedAmount hover_;
};
}  // namespace

// All options go into one menu group. Each entry keeps its own copy of `chosen` and its index, so
// a press reports a position, which settingsChoice turns back into a value.
QWidget* choiceControl(const QString& label, const QString& selected, std::vector<std::pair<QString, bool>> options,
                       std::function<void(std::size_t)> chosen) {
    PopupMenuGroups groups(1);
    for (std::size_t i = 0; i < options.size(); ++i)
        groups.front().push_back({options[i].first, options[i].second, [chosen, i] { chosen(i); }});
    auto* control = new PopupMenuControl(new ChoiceLabel(selected), std::move(groups));
    control->setAccessibleName(label);
    // The title is painted and not a label's text, so the current value is also given to assistive
    // tools here.
    control->setAccessibleDescription(selected);
    // Holds the control to its size hint, so a wide row doesn't stretch it.
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return control;
}

}  // namespace mirelo::ui::settings
