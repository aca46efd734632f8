// Telling every open window that the text language changed, and the texts that follow it.
#include "mirelo/ui/kit/LanguageChange.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include "mirelo/app/AppPreferences.h"
#include "mirelo/ui/kit/ButtonStyles.h"
#include "mirelo/ui/kit/TextLabel.h"

namespace mirelo::ui {
namespace {

// A child of the widget it watches, so it goes when the widget goes and its action may refer to
// that widget.
class LanguageListener : public QObject {
public:
    LanguageListener(QWidget& widget, std::function<void()> action) : QObject(&widget), action_(std::move(action)) {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The action runs before the widget handles the event itself, and the event is then passed
        // on.
        if (event->type() == QEvent::LanguageChange) action_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

}  // namespace

// The events are only posted, so texts change once control is back in the event loop, not before
// this returns.
void announceLanguageChange() {
    // Qt takes ownership of a posted event; a widget passes LanguageChange on to its children.
    for (QWidget* window : QApplication::topLevelWidgets())
        QCoreApplication::postEvent(window, new QEvent(QEvent::LanguageChange));
}

void onLanguageChange(QWidget& widget, std::function<void()> action) {
    // Not leaked: the widget owns the listener through the parent set in its constructor.
    new LanguageListener(widget, std::move(action));
}

void followLanguage(QWidget& widget, std::function<void()> retext) {
    // Sets the first text at once. This has to come before the next line, which moves the function
    // away.
    retext();
    onLanguageChange(widget, std::move(retext));
}

void followText(TextLabel& label, const app::AppPreferences& preferences, std::string key) {
    // The key is kept by value but the preferences by reference, so they must outlive the label.
    // The text is looked up anew on each change.
    followLanguage(label, [&label, &preferences, key = std::move(key)] {
        label.setText(QString::fromStdString(preferences.text(key)));
    });
}

void followText(PillButton& button, const app::AppPreferences& preferences, std::string key) {
    followLanguage(button, [&button, &preferences, key = std::move(key)] {
        // Starting from the current label keeps its icon and font, and only the text is replaced.
        ButtonLabel label = button.label();
        label.text = QString::fromStdString(preferences.text(key));
        button.setLabel(std::move(label));
    });
}

}  // namespace mirelo::ui
