// The global input readings over Xlib: XQueryPointer, XQueryKeymap and XFixes notices on the drag selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "mirelo/platform/GlobalInput.h"

namespace mirelo::platform {
namespace {

// A drag of a few thousand files fits; the list is read only to decide whether the panel shows.
constexpr long fileListLimit = 1 << 20;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
struct XFreeDeleter {
    void operator()(unsigned char* data) const { XFree(data); }
};

// The drag source may vanish between reading the owner and its property; a BadWindow then must not end us.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

class X11GlobalInput final : public GlobalInput {
public:
    using DisplayOwner = std::unique_ptr<Display, DisplayCloser>;

    // The notices connection only ever receives: a reading's round trip on the other would pull waiting
    // notices off the socket into Xlib's queue, and the descriptor an event loop watches would stay quiet.
    X11GlobalInput(DisplayOwner owned, DisplayOwner ownedNotices)
        : display_(std::move(owned)), notices_(std::move(ownedNotices)) {
        Display* display = display_.get();
        Display* notices = notices_.get();
        root_ = DefaultRootWindow(display);
        dragSelection_ = XInternAtom(display, "XdndSelection", False);
        typeList_ = XInternAtom(display, "XdndTypeList", False);
        uriList_ = XInternAtom(display, "text/uri-list", False);
        targets_ = XInternAtom(display, "TARGETS", False);
        answer_ = XInternAtom(display, "MIRELO_DRAG_TARGETS", False);
        filesAnswer_ = XInternAtom(display, "MIRELO_DRAG_FILES", False);
        incremental_ = XInternAtom(display, "INCR", False);
        requestor_ =
            XCreateWindow(display, root_, 0, 0, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
        escape_ = XKeysymToKeycode(display, XK_Escape);
        int errorBase = 0;
        if (XFixesQueryExtension(notices, &fixesEvent_, &errorBase)) {
            XFixesSelectSelectionInput(notices, DefaultRootWindow(notices),
                                       XInternAtom(notices, "XdndSelection", False), XFixesSetSelectionOwnerNotifyMask);
        } else {
            fixesEvent_ = -1;
        }
        XFlush(display);
        XSync(notices, False);
    }

    PointerReading pointer() override {
        Window rootReturn = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_.get(), root_, &rootReturn, &child, &rootX, &rootY, &windowX, &windowY, &mask)) {
            return {};
        }
        return {rootX, rootY, (mask & Button1Mask) != 0};
    }

    bool escapeDown() override {
        if (escape_ == 0) return false;
        char keys[32] = {};
        XQueryKeymap(display_.get(), keys);
        return (keys[escape_ / 8] & (1 << (escape_ % 8))) != 0;
    }

    std::uint64_t dragChangeCount() override {
        pump();
        return changes_;
    }

    std::optional<std::string> draggedFileList() override {
        if (!offersFileList()) return std::nullopt;
        // The list itself, converted while the drag is held, as the drop target would at the drop. Asked once
        // per offer; the answer comes through `pump()`.
        pump();
        if (filesFor_ == changes_) return files_;
        if (filesAskedFor_ != changes_) {
            filesAskedFor_ = changes_;
            XDeleteProperty(display_.get(), requestor_, filesAnswer_);
            XConvertSelection(display_.get(), dragSelection_, uriList_, filesAnswer_, requestor_, CurrentTime);
            XFlush(display_.get());
        }
        return std::nullopt;
    }

    bool compositorRunning() override {
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display_.get()));
        return XGetSelectionOwner(display_.get(), XInternAtom(display_.get(), name.c_str(), False)) != None;
    }

    std::optional<WindowFrame> windowFrame(std::uint64_t window) override {
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        if (!XGetGeometry(display_.get(), window, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        if (!XTranslateCoordinates(display_.get(), window, root_, 0, 0, &rootX, &rootY, &child)) return std::nullopt;
        return WindowFrame{rootX, rootY, static_cast<int>(width), static_cast<int>(height)};
    }

    void pump() override {
        while (XPending(notices_.get()) > 0) {
            XEvent event;
            XNextEvent(notices_.get(), &event);
            if (fixesEvent_ >= 0 && event.type == fixesEvent_ + XFixesSelectionNotify) ++changes_;
        }
        while (XPending(display_.get()) > 0) {
            XEvent event;
            XNextEvent(display_.get(), &event);
            if (event.type != SelectionNotify || event.xselection.requestor != requestor_) continue;
            // A refusal leaves no property.
            const bool refused = event.xselection.property == None;
            if (event.xselection.target == targets_) {
                targetsOfferFiles_ = !refused && offersFiles(requestor_, answer_).value_or(false);
                answeredFor_ = askedFor_;
            } else if (event.xselection.target == uriList_) {
                files_ = refused ? std::nullopt : readFileList();
                filesFor_ = filesAskedFor_;
            }
        }
    }

    int eventDescriptor() const override { return ConnectionNumber(notices_.get()); }

private:
    // Whether the current offer names text/uri-list among its types.
    bool offersFileList() {
        const Window owner = XGetSelectionOwner(display_.get(), dragSelection_);
        if (owner == None) return false;
        if (const auto listed = offersFiles(owner, typeList_)) return *listed;
        // A source with three types or fewer may name them only in its enter message, which goes to the drop
        // target alone; its answer to TARGETS says the same. Asked once per offer, answered through `pump()`.
        pump();
        if (answeredFor_ == changes_) return targetsOfferFiles_;
        if (askedFor_ != changes_) {
            askedFor_ = changes_;
            XDeleteProperty(display_.get(), requestor_, answer_);
            XConvertSelection(display_.get(), dragSelection_, targets_, answer_, requestor_, CurrentTime);
            XFlush(display_.get());
        }
        return false;
    }

    struct Property {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        std::unique_ptr<unsigned char, XFreeDeleter> data;
    };

    // Up to `longs` 32-bit units of `window`'s property; none when it cannot be read or is empty.
    std::optional<Property> property(Window window, Atom name, long longs, Atom type, bool remove) {
        Property read;
        unsigned char* raw = nullptr;
        const int status = XGetWindowProperty(display_.get(), window, name, 0, longs, remove ? True : False, type,
                                              &read.type, &read.format, &read.count, &read.remaining, &raw);
        read.data.reset(raw);
        if (status != Success || !read.data) return std::nullopt;
        return read;
    }

    // The converted list, at most `fileListLimit` bytes of whole lines; none when it came in increments.
    std::optional<std::string> readFileList() {
        const auto read = property(requestor_, filesAnswer_, fileListLimit / 4, AnyPropertyType, true);
        if (!read || read->format != 8 || read->type == incremental_) return std::nullopt;
        std::string list(reinterpret_cast<const char*>(read->data.get()), read->count);
        // A list cut at the limit ends at its last whole line.
        if (read->remaining > 0) {
            const auto lastLine = list.find_last_of('\n');
            list.erase(lastLine == std::string::npos ? 0 : lastLine + 1);
        }
        return list;
    }

    // Whether the atom list in `window`'s `property` holds text/uri-list; none when it holds no atom list.
    std::optional<bool> offersFiles(Window window, Atom name) {
        const auto read = property(window, name, 4096, XA_ATOM, false);
        if (!read || read->type != XA_ATOM || read->format != 32) return std::nullopt;
        // Format 32 properties arrive as longs, whatever the width of an atom on the wire.
        const auto* atoms = reinterpret_cast<const unsigned long*>(read->data.get());
        return std::find(atoms, atoms + read->count, uriList_) != atoms + read->count;
    }

    DisplayOwner display_;
    DisplayOwner notices_;
    Window root_ = 0;
    Atom dragSelection_ = None;
    Atom typeList_ = None;
    Atom uriList_ = None;
    Atom targets_ = None;
    Atom answer_ = None;
    Window requestor_ = None;
    std::uint64_t askedFor_ = ~std::uint64_t{0};
    std::uint64_t answeredFor_ = ~std::uint64_t{0};
    bool targetsOfferFiles_ = false;
    Atom filesAnswer_ = None;
    Atom incremental_ = None;
    std::uint64_t filesAskedFor_ = ~std::uint64_t{0};
    std::uint64_t filesFor_ = ~std::uint64_t{0};
    std::optional<std::string> files_;
    KeyCode escape_ = 0;
    int fixesEvent_ = -1;
    std::uint64_t changes_ = 0;
};

}  // namespace

std::unique_ptr<GlobalInput> openX11GlobalInput() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return nullptr;
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(name));
    std::unique_ptr<Display, DisplayCloser> notices(display ? XOpenDisplay(name) : nullptr);
    if (!display || !notices) return nullptr;
    XSetErrorHandler(ignoreErrors);
    return std::make_unique<X11GlobalInput>(std::move(display), std::move(notices));
}

}  // namespace mirelo::platform
