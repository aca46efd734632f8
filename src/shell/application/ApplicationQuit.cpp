// Quitting: the question while work is under way, the model's drain or cancel, and the orderly stop.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "mirelo/shell/Application.h"
#include "mirelo/shell/BackgroundServices.h"
#include "mirelo/shell/ShowRequests.h"
#include "mirelo/shell/TrayController.h"
#include "mirelo/ui/dropwindow/DropWindow.h"
#include "mirelo/ui/main/MainWindow.h"
#include "mirelo/ui/kit/ScreenPlacement.h"

namespace mirelo::shell {

// Takes a quit request from the menu, the tray or a closed window to the end of the event loop.
// When the model is idle, terminate() runs at once; when it is busy, a question opens and its
// answer is passed to the model, whose termination reply calls terminate() later. The flags
// terminated_ and shutDown_ let each stage run once, though several paths lead there.
void Application::requestQuit() {
    if (terminated_) return;
    if (quitQuestion_) {
        quitQuestion_->raise();
        quitQuestion_->activateWindow();
        return;
    }
    if (quitStep(true, model_->isBusy()) == QuitStep::quitNow) {
        terminate();
        return;
    }
    ask();
}

void Application::ask() {
    const QuitQuestion question = makeQuitQuestion([this](std::string_view key) { return preferences_->text(key); });
    // A hidden main window cannot carry a window-modal sheet, so the question then stands alone
    // and blocks the whole application.
    QWidget* parent = mainWindow_->isVisible() ? mainWindow_.get() : nullptr;
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Mirelo"),
                                QString::fromStdString(question.message), QMessageBox::NoButton, parent);
    box->setObjectName(QStringLiteral("quitQuestion"));
    box->setInformativeText(QString::fromStdString(question.detail));
    // The program's own icon, as the desktop shows it, where the desktop's icon theme has it installed.
    if (const QIcon icon = QGuiApplication::windowIcon(); !icon.isNull()) box->setIconPixmap(icon.pixmap(64, 64));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    for (const auto& button : question.buttons) {
        const auto role = button.choice == QuitChoice::stay ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        QPushButton* pushButton = box->addButton(QString::fromStdString(button.title), role);
        pushButton->setObjectName(QString::number(static_cast<int>(button.choice)));
        if (button.choice == QuitChoice::finishThenQuit) box->setDefaultButton(pushButton);
        // Escape presses this button, and its effect quits nothing, so dismissing the question
        // leaves the work running.
        if (button.choice == QuitChoice::stay) box->setEscapeButton(pushButton);
        const QuitChoice choice = button.choice;
        connect(pushButton, &QAbstractButton::clicked, this, [this, choice] { answer(choice); });
    }
    quitQuestion_ = box;
    ui::keepOnScreen(*box);
    box->open();
}

void Application::answer(QuitChoice choice) {
    const QuitEffect effect = quitEffect(choice);
    if (!effect.quits) return;
    // Carried out after the question has closed; the model answers through its termination reply once idle.
    QTimer::singleShot(0, this, [this, cancel = effect.cancelWork] {
        // Checked again because termination may have happened between the click and this queued
        // call.
        if (!terminated_) model_->finishThenQuit(cancel);
    });
}

void Application::terminate() {
    if (terminated_) return;
    // Set before anything closes, so calls that come back here, or a close event reaching the main
    // window, start no second quit.
    terminated_ = true;
    if (quitQuestion_) quitQuestion_->close();
    shutDown();
    if (setup_.exit)
        setup_.exit();
    else
        QCoreApplication::exit(0);
}

void Application::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    // Show requests end first, so none can reopen the window during the stop. The services stop
    // before the queue is written, so the watchers start nothing new after that write.
    showRequests_.reset();
    dropWindow_.reset();
    if (tray_) tray_->stop();
    services_->quit();
    model_->persistQueue();
}

}  // namespace mirelo::shell
