// Deciding a quit request: at once when nothing is under way, otherwise the three-way question and its effect.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mirelo::shell {

// The answers in the order their buttons are added; the first is the default.
enum class QuitChoice { finishThenQuit = 1000, cancelThenQuit = 1001, stay = 1002 };

enum class QuitStep { quitNow, ask };

// Without a model (the main window was never shown) or with nothing under way, the program quits at once.
QuitStep quitStep(bool hasModel, bool busy);

struct QuitEffect {
    bool quits = false;       // false: the request is dropped and everything goes on as it was
    bool cancelWork = false;  // the folder scan and every job are cancelled before the queue drains
    bool operator==(const QuitEffect&) const = default;
};

QuitEffect quitEffect(QuitChoice choice);

struct QuitQuestion {
    std::string message;
    std::string detail;
    struct Button {
        std::string title;
        QuitChoice choice;
    };
    std::array<Button, 3> buttons;
};

template <typename Texts>
QuitQuestion makeQuitQuestion(const Texts& text) {
    return {text("quit_busy"),
            text("quit_busy_detail"),
            {{{text("wait_then_quit"), QuitChoice::finishThenQuit},
              {text("cancel_then_quit"), QuitChoice::cancelThenQuit},
              {text("continue_working"), QuitChoice::stay}}}};
}

}  // namespace mirelo::shell
