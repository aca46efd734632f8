// The clipboard keeper over Xlib: a detached process that owns CLIPBOARD and answers selection requests,
// in one piece for small contents and in INCR steps for large ones.
#include "mirelo/platform/ClipboardKeeper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "mirelo/platform/FileDescriptor.h"

#include <sys/syscall.h>

namespace mirelo::platform {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayOwner = std::unique_ptr<Display, DisplayCloser>;

// Larger contents go in steps of this size, as toolkits expect of a large selection.
constexpr std::size_t stepBytes = 256 * 1024;

bool hasDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// One large transfer under way: the requestor deletes the property to ask for the next step.
struct Incremental {
    Window requestor;
    Atom property;
    Atom type;
    const std::vector<std::uint8_t>* data;
    std::size_t sent;
};

class Keeper {
public:
    Keeper(Display* display, const std::vector<ClipboardTarget>& targets) : display_(display), targets_(targets) {
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        targetsAtom_ = XInternAtom(display_, "TARGETS", False);
        timestampAtom_ = XInternAtom(display_, "TIMESTAMP", False);
        incremental_ = XInternAtom(display_, "INCR", False);
        for (const auto& target : targets_) types_.push_back(XInternAtom(display_, target.type.c_str(), False));
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
    }

    // Takes the clipboard at a real server time, as owners must.
    bool own() {
        XChangeProperty(display_, window_, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("mirelo"), 6);
        XEvent event;
        XWindowEvent(display_, window_, PropertyChangeMask, &event);
        time_ = event.xproperty.time;
        XSetSelectionOwner(display_, clipboard_, window_, time_);
        return XGetSelectionOwner(display_, clipboard_) == window_;
    }

    // Serves until another program takes the clipboard.
    void serve() {
        for (;;) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == SelectionClear && event.xselectionclear.selection == clipboard_) return;
            if (event.type == SelectionRequest) answer(event.xselectionrequest);
            if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) step(event.xproperty);
        }
    }

private:
    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display_;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // Clients of the old convention name no property; the target's name serves.
        const Atom property = request.property == None ? request.target : request.property;
        const bool current = request.time == CurrentTime || request.time >= time_;
        if (request.selection == clipboard_ && current) {
            if (request.target == targetsAtom_) {
                std::vector<Atom> offered{targetsAtom_, timestampAtom_};
                offered.insert(offered.end(), types_.begin(), types_.end());
                XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered.data()), static_cast<int>(offered.size()));
                reply.property = property;
            } else if (request.target == timestampAtom_) {
                const long stamp = static_cast<long>(time_);
                XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&stamp), 1);
                reply.property = property;
            } else if (const auto found = std::find(types_.begin(), types_.end(), request.target); found != types_.end()) {
                const auto& data = targets_[static_cast<std::size_t>(found - types_.begin())].data;
                if (data.size() <= stepBytes) {
                    XChangeProperty(display_, request.requestor, property, request.target, 8, PropModeReplace,
                                    data.data(), static_cast<int>(data.size()));
                } else {
                    XSelectInput(display_, request.requestor, PropertyChangeMask);
                    const long size = static_cast<long>(std::min<std::size_t>(data.size(), LONG_MAX));
                    XChangeProperty(display_, request.requestor, property, incremental_, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    transfers_.push_back({request.requestor, property, request.target, &data, 0});
                }
                reply.property = property;
            }
        }
        XEvent sent{};
        sent.xselection = reply;
        XSendEvent(display_, request.requestor, False, NoEventMask, &sent);
        XFlush(display_);
    }

    // The requestor took the last step: the next one, and an empty one at the end.
    void step(const XPropertyEvent& deleted) {
        const auto transfer = std::find_if(transfers_.begin(), transfers_.end(), [&](const Incremental& t) {
            return t.requestor == deleted.window && t.property == deleted.atom;
        });
        if (transfer == transfers_.end()) return;
        const std::size_t size = std::min(stepBytes, transfer->data->size() - transfer->sent);
        XChangeProperty(display_, transfer->requestor, transfer->property, transfer->type, 8, PropModeReplace,
                        transfer->data->data() + transfer->sent, static_cast<int>(size));
        transfer->sent += size;
        if (size == 0) transfers_.erase(transfer);
        XFlush(display_);
    }

    Display* display_;
    const std::vector<ClipboardTarget>& targets_;
    std::vector<Atom> types_;
    Atom clipboard_ = None;
    Atom targetsAtom_ = None;
    Atom timestampAtom_ = None;
    Atom incremental_ = None;
    Window window_ = None;
    Time time_ = CurrentTime;
    std::vector<Incremental> transfers_;
};

// A requestor that vanished mid-answer must not end the keeper, and a closed display ends it quietly.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }
int leaveOnClosedDisplay(Display*) { ::_exit(0); }

// The keeper's own process: nothing of the program that made it stays open in it but `ready`.
[[noreturn]] void runKeeper(const std::vector<ClipboardTarget>& targets, int ready) {
    ::dup2(ready, 3);
    if (::syscall(SYS_close_range, 4u, ~0u, 0u) != 0) {
        for (int fd = 4; fd < 65536; ++fd) ::close(fd);
    }
    const int nothing = ::open("/dev/null", O_RDWR);
    for (int standard = 0; standard < 3; ++standard) ::dup2(nothing, standard);
    if (nothing > 3) ::close(nothing);
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    XSetErrorHandler(ignoreErrors);
    XSetIOErrorHandler(leaveOnClosedDisplay);
    const DisplayOwner display(XOpenDisplay(nullptr));
    if (!display) ::_exit(1);
    Keeper keeper(display.get(), targets);
    if (!keeper.own()) ::_exit(1);
    [[maybe_unused]] const auto told = ::write(3, "1", 1);
    ::close(3);
    keeper.serve();
    ::_exit(0);
}

}  // namespace

bool clipboardManagerRuns() {
    if (!hasDisplay()) return false;
    const DisplayOwner display(XOpenDisplay(nullptr));
    if (!display) return false;
    return XGetSelectionOwner(display.get(), XInternAtom(display.get(), "CLIPBOARD_MANAGER", False)) != None;
}

bool keepClipboard(std::vector<ClipboardTarget> targets) {
    if (targets.empty() || !hasDisplay()) return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    // Two forks, so the keeper belongs to no one and leaves no zombie behind.
    const pid_t first = ::fork();
    if (first < 0) return false;
    if (first == 0) {
        ::setsid();
        const pid_t second = ::fork();
        if (second != 0) ::_exit(second < 0 ? 1 : 0);
        runKeeper(targets, writeEnd.get());
    }
    writeEnd.reset();
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    // Returns once the keeper owns the clipboard, so this program may close its display at once.
    pollfd ready{readEnd.get(), POLLIN, 0};
    char byte = 0;
    return ::poll(&ready, 1, 5000) == 1 && ::read(readEnd.get(), &byte, 1) == 1;
}

}  // namespace mirelo::platform
