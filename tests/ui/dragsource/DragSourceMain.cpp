// A drag source for the screen tests: drags a file list over the X server the way a file manager does.
//
// It presses the primary button through XTest, takes the drag selection offering `text/uri-list`, moves the
// pointer and speaks XDND to whichever aware window lies under it, and answers the drop target's request
// for the data. A test drives it one command per line on standard input and reads one reply line each:
//   press X Y          press the button at (X, Y) and start the drag of the file given on the command line
//   move X Y STEPS     move there in STEPS steps; replies "ok <target window> <accepted 0|1>"
//   drop               release over the target and drop; replies "ok finished <accepted 0|1>" or "ok nodrop"
//   escape             hold Escape for a moment, then cancel the drag (the button stays down)
//   release            release the button
//   quit
// With --inline-types it leaves out the XdndTypeList property, as sources offering three types or fewer
// may: they name them in the enter message and answer a request for TARGETS.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};

constexpr long xdndVersion = 5;

// file:// with every byte outside the unreserved set and "/" percent-encoded.
std::string fileURI(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "\r\n";
}

class DragSource {
public:
    DragSource(Display* display, std::string uriList, bool typeList)
        : display_(display), uriList_(std::move(uriList)) {
        root_ = DefaultRootWindow(display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = PropertyChangeMask;
        // A grab needs a viewable window; one pixel in the corner stays out of the way.
        window_ = XCreateWindow(display, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                                CWOverrideRedirect | CWEventMask, &attributes);
        XMapWindow(display, window_);
        selection_ = atom("XdndSelection");
        uriType_ = atom("text/uri-list");
        types_ = {uriType_, atom("text/plain")};
        if (typeList) {
            XChangeProperty(display, window_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(types_.data()), static_cast<int>(types_.size()));
        }
        XSync(display, False);
    }

    int descriptor() const { return ConnectionNumber(display_); }

    void press(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XSync(display_, False);
        x_ = x;
        y_ = y;
        // As a real source does: grab the pointer and keyboard, then offer the data.
        const unsigned int mask = ButtonReleaseMask | PointerMotionMask;
        grabbed_ = XGrabPointer(display_, window_, False, mask, GrabModeAsync, GrabModeAsync, None, None,
                                CurrentTime) == GrabSuccess;
        XGrabKeyboard(display_, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        time_ = serverTime();
        XSetSelectionOwner(display_, selection_, window_, time_);
        dragging_ = XGetSelectionOwner(display_, selection_) == window_;
        XSync(display_, False);
    }

    std::string move(int toX, int toY, int steps) {
        const int fromX = x_;
        const int fromY = y_;
        steps = std::max(1, steps);
        for (int i = 1; i <= steps; ++i) {
            x_ = fromX + (toX - fromX) * i / steps;
            y_ = fromY + (toY - fromY) * i / steps;
            XTestFakeMotionEvent(display_, -1, x_, y_, CurrentTime);
            XSync(display_, False);
            if (dragging_) track();
            serve(std::chrono::milliseconds(15));
        }
        return "ok " + std::to_string(target_) + " " + (accepted_ ? "1" : "0");
    }

    std::string drop() {
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        std::string reply = "ok nodrop";
        if (dragging_ && target_ != None && accepted_) {
            finished_.reset();
            send(target_, "XdndDrop", {static_cast<long>(window_), 0, static_cast<long>(serverTime()), 0, 0});
            // The target asks for the data, then says it is done; a generous bound for a loaded machine.
            const auto deadline = Clock::now() + std::chrono::seconds(20);
            while (!finished_ && Clock::now() < deadline) serve(std::chrono::milliseconds(20));
            reply = finished_ ? std::string("ok finished ") + (*finished_ ? "1" : "0") : "ok nofinish";
        } else if (dragging_ && target_ != None) {
            send(target_, "XdndLeave", {static_cast<long>(window_), 0, 0, 0, 0});
        }
        endDrag();
        return reply;
    }

    std::string escape() {
        const KeyCode key = XKeysymToKeycode(display_, XK_Escape);
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XSync(display_, False);
        // Long enough for several of the drop window's pointer polls to see the key down.
        serve(std::chrono::milliseconds(400));
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        if (dragging_ && target_ != None) send(target_, "XdndLeave", {static_cast<long>(window_), 0, 0, 0, 0});
        endDrag();
        return "ok";
    }

    std::string release() {
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XSync(display_, False);
        return "ok";
    }

    // Answers what arrives until `span` has passed.
    void serve(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        do {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (Clock::now() < until);
    }

private:
    Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

    // A real server time stamp, from the notice of an empty property change on our own window.
    Time serverTime() {
        const Atom stamp = atom("MIRELO_DRAG_SOURCE_TIME");
        XChangeProperty(display_, window_, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(display_, window_, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    void send(Window target, const char* type, std::array<long, 5> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display_;
        event.xclient.window = target;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
        XSendEvent(display_, target, False, NoEventMask, &event);
        XFlush(display_);
    }

    bool aware(Window window) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* raw = nullptr;
        const int status = XGetWindowProperty(display_, window, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format,
                                              &count, &remaining, &raw);
        const std::unique_ptr<unsigned char, XFreeDeleter> data(raw);
        return status == Success && type == XA_ATOM && count == 1;
    }

    // The outermost XDND-aware window under the pointer, looking down from the root.
    Window windowUnderPointer() const {
        Window parent = root_;
        for (int depth = 0; depth < 16; ++depth) {
            Window child = None;
            int x = 0;
            int y = 0;
            if (!XTranslateCoordinates(display_, root_, parent, x_, y_, &x, &y, &child) || child == None) break;
            if (child == window_) break;
            if (aware(child)) return child;
            parent = child;
        }
        return None;
    }

    void track() {
        const Window under = windowUnderPointer();
        if (under != target_) {
            if (target_ != None) send(target_, "XdndLeave", {static_cast<long>(window_), 0, 0, 0, 0});
            target_ = under;
            accepted_ = false;
            if (target_ != None) {
                send(target_, "XdndEnter",
                     {static_cast<long>(window_), xdndVersion << 24, static_cast<long>(types_[0]),
                      static_cast<long>(types_[1]), 0});
            }
        }
        if (target_ == None) return;
        statusSeen_ = false;
        send(target_, "XdndPosition",
             {static_cast<long>(window_), 0, (static_cast<long>(x_) << 16) | y_, static_cast<long>(serverTime()),
              static_cast<long>(atom("XdndActionCopy"))});
        // A source waits for the answer to one position before it sends the next.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (!statusSeen_ && Clock::now() < deadline) serve(std::chrono::milliseconds(5));
    }

    void handle(const XEvent& event) {
        if (event.type == ClientMessage) {
            const auto& message = event.xclient;
            if (message.message_type == atom("XdndStatus") && static_cast<Window>(message.data.l[0]) == target_) {
                statusSeen_ = true;
                accepted_ = (message.data.l[1] & 1) != 0;
            } else if (message.message_type == atom("XdndFinished")) {
                finished_ = (message.data.l[1] & 1) != 0;
            }
        } else if (event.type == SelectionRequest) {
            answer(event.xselectionrequest);
        }
    }

    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display_;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == selection_ && request.target == uriType_) {
            XChangeProperty(display_, request.requestor, property, uriType_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList_.data()), static_cast<int>(uriList_.size()));
            reply.xselection.property = property;
        } else if (request.selection == selection_ && request.target == atom("TARGETS")) {
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(types_.data()), static_cast<int>(types_.size()));
            reply.xselection.property = property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    void endDrag() {
        if (grabbed_) XUngrabPointer(display_, CurrentTime);
        XUngrabKeyboard(display_, CurrentTime);
        grabbed_ = false;
        dragging_ = false;
        target_ = None;
        accepted_ = false;
        XSync(display_, False);
    }

    Display* display_;
    std::string uriList_;
    Window root_ = None;
    Window window_ = None;
    Atom selection_ = None;
    Atom uriType_ = None;
    std::vector<Atom> types_;
    Time time_ = CurrentTime;
    int x_ = 0;
    int y_ = 0;
    bool grabbed_ = false;
    bool dragging_ = false;
    Window target_ = None;
    bool accepted_ = false;
    bool statusSeen_ = false;
    std::optional<bool> finished_;
};

// Reads one line from standard input while answering the X server, so a waiting drag stays alive.
bool nextLine(DragSource& source, std::string& line) {
    line.clear();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {source.descriptor(), POLLIN, 0}};
    for (;;) {
        source.serve(std::chrono::milliseconds(0));
        if (::poll(fds, 2, 50) < 0) continue;
        if ((fds[0].revents & (POLLIN | POLLHUP)) == 0) continue;
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool inlineTypes = argc == 3 && std::strcmp(argv[2], "--inline-types") == 0;
    if (argc != 2 && !inlineTypes) {
        std::cerr << "usage: mirelo-drag-source FILE [--inline-types]  (commands on standard input)\n";
        return 2;
    }
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!display || !XTestQueryExtension(display.get(), &event, &error, &major, &minor)) {
        std::cerr << "no X display with the XTest extension\n";
        return 1;
    }
    DragSource source(display.get(), fileURI(argv[1]), !inlineTypes);
    std::string line;
    while (nextLine(source, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string reply = "error " + line;
        if (command == "press") {
            int x = 0;
            int y = 0;
            if (words >> x >> y) {
                source.press(x, y);
                reply = "ok";
            }
        } else if (command == "move") {
            int x = 0;
            int y = 0;
            int steps = 1;
            if (words >> x >> y >> steps) reply = source.move(x, y, steps);
        } else if (command == "drop") {
            reply = source.drop();
        } else if (command == "escape") {
            reply = source.escape();
        } else if (command == "release") {
            reply = source.release();
        } else if (command == "quit") {
            return 0;
        }
        std::cout << reply << std::endl;
    }
    return 0;
}
