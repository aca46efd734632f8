// The other programs of the clipboard-after-quit test.
//   clipboard_peer write <type> <file> <lock>: takes an flock on <lock>, puts the file's bytes on the
//       clipboard through the program's own clipboard adapter, quits as the program does, and exits.
//   clipboard_peer manager <type> <file>: a clipboard manager; it says "ready" once it owns
//       CLIPBOARD_MANAGER, saves the <type> contents to <file> when asked to (SAVE_TARGETS), and exits.
// Qt first: Xlib's macros (Bool, Status) break Qt's headers.
#include <QGuiApplication>

#include "mirelo/app/QtPasteboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

int write(int argc, char** argv) {
    const std::string type = argv[2];
    std::ifstream in(argv[3], std::ios::binary);
    const mirelo::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const int lock = ::open(argv[4], O_RDWR | O_CREAT, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) return 3;
    QGuiApplication application(argc, argv);
    mirelo::app::QtPasteboard pasteboard(QGuiApplication::clipboard());
    if (!pasteboard.write({{{type, bytes}}})) return 2;
    pasteboard.keepAfterExit();
    return 0;  // the application closes its display here, as the program does when it quits
}

int manager(char** argv) {
    alarm(60);  // never outlives a test that went wrong
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return 1;
    Display* d = display.get();
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom managerSelection = XInternAtom(d, "CLIPBOARD_MANAGER", False);
    const Atom saveTargets = XInternAtom(d, "SAVE_TARGETS", False);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom wanted = XInternAtom(d, argv[2], False);
    const Atom saved = XInternAtom(d, "MIRELO_SAVED", False);
    XSetSelectionOwner(d, managerSelection, window, CurrentTime);
    if (XGetSelectionOwner(d, managerSelection) != window) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (request.selection == managerSelection && request.target == saveTargets) {
            XConvertSelection(d, clipboard, wanted, saved, window, CurrentTime);
            XEvent answer;
            do XNextEvent(d, &answer);
            while (answer.type != SelectionNotify);
            if (answer.xselection.property != None) {
                Atom type = None;
                int format = 0;
                unsigned long count = 0;
                unsigned long left = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(d, window, saved, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &count,
                                   &left, &data);
                std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                               static_cast<std::streamsize>(count));
                if (data) XFree(data);
            }
            reply.property = request.property;
        }
        XEvent sent{};
        sent.xselection = reply;
        XSendEvent(d, request.requestor, False, NoEventMask, &sent);
        XFlush(d);
        if (request.target == saveTargets) return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5) return write(argc, argv);
    if (mode == "manager" && argc == 4) return manager(argv);
    std::fprintf(stderr, "usage: clipboard_peer write <type> <file> <lock> | manager <type> <file>\n");
    return 64;
}
