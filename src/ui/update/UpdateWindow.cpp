// The update window: one per driver, made on first need, centred once, hidden rather than closed.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "mirelo/ui/update/UpdateView.h"
#include "mirelo/ui/update/UpdateWindowModel.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

namespace mirelo::ui {
namespace {

// Owns the view as a child widget, but holds the model only by reference, so the model has to
// outlive the window.
class UpdateWindow : public QWidget, public UpdateWindowHost {
public:
    UpdateWindow(UpdateWindowModel& model, std::weak_ptr<const app::AppPreferences> preferences)
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
          model_(model) {
        setWindowTitle(QStringLiteral("Mirelo"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new UpdateView(model, std::move(preferences), this);
        layout->addWidget(view_);
        // Must match the size UpdateView fixes for itself, and must come before the centring,
        // which uses half of it: with an available area centred on (959, 539) the window moves to
        // (620, 295).
        setFixedSize(680, 490);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
        keepOnScreen(*this);
    }

    void present() override {
        show();
        raise();
        activateWindow();
        // The view handles Enter and Escape, so it needs the keyboard focus each time the window
        // is presented.
        view_->setFocus();
    }
    // The qualified name matters: a plain hide() here would call itself.
    void hide() override { QWidget::hide(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        // A window already hidden closes without asking the model. Otherwise the model decides,
        // and an ignored event leaves the window open.
        if (isHidden() || model_.windowShouldClose()) {
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    UpdateWindowModel& model_;
    UpdateView* view_;
};

}  // namespace

std::unique_ptr<UpdateWindowHost> makeUpdateWindow(UpdateWindowModel& model,
                                                   std::weak_ptr<const app::AppPreferences> preferences) {
    return std::make_unique<UpdateWindow>(model, std::move(preferences));
}

}  // namespace mirelo::ui
