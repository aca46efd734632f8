// The X11 readings against a real X server: pointer position, Escape, and drag offers seen through XFixes.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

#include "mirelo/platform/GlobalInput.h"

namespace mirelo::platform {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A stand-in drag source: a window that owns the drag selection, lists the types it offers and gives its
// file list.
class DragSource {
public:
    DragSource() : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_.get(), DefaultRootWindow(display_.get()), 0, 0, 10, 10, 0, 0, 0);
    }
    // Without `listed`, the types are named only to TARGETS requests, as a source with few types may do.
    void offer(const std::vector<const char*>& types, bool listed = true, std::string files = {}) {
        files_ = std::move(files);
        atoms_.clear();
        for (const char* type : types) atoms_.push_back(XInternAtom(display_.get(), type, False));
        const Atom typeList = XInternAtom(display_.get(), "XdndTypeList", False);
        if (listed) {
            XChangeProperty(display_.get(), window_, typeList, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms_.data()), static_cast<int>(atoms_.size()));
        } else {
            XDeleteProperty(display_.get(), window_, typeList);
        }
        XSetSelectionOwner(display_.get(), XInternAtom(display_.get(), "XdndSelection", False), window_, CurrentTime);
        XSync(display_.get(), False);
    }
    // Answers the TARGETS and file-list requests that arrived.
    void serve() {
        while (XPending(display_.get()) > 0) {
            XEvent event;
            XNextEvent(display_.get(), &event);
            if (event.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection = {SelectionNotify,
                                0,
                                True,
                                display_.get(),
                                request.requestor,
                                request.selection,
                                request.target,
                                request.property,
                                request.time};
            const Atom uriList = XInternAtom(display_.get(), "text/uri-list", False);
            if (request.target == uriList) {
                XChangeProperty(display_.get(), request.requestor, request.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(files_.data()), static_cast<int>(files_.size()));
            } else {
                XChangeProperty(display_.get(), request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(atoms_.data()), static_cast<int>(atoms_.size()));
            }
            XSendEvent(display_.get(), request.requestor, False, NoEventMask, &reply);
            XFlush(display_.get());
        }
    }
    void warp(int x, int y) {
        XWarpPointer(display_.get(), None, DefaultRootWindow(display_.get()), 0, 0, 0, 0, x, y);
        XSync(display_.get(), False);
    }

private:
    std::unique_ptr<Display, DisplayCloser> display_;
    Window window_ = 0;
    std::vector<Atom> atoms_;
    std::string files_;
};

// A deadline long enough for a machine busy with other work; the loops end as soon as the answer comes.
constexpr auto answerDeadline = std::chrono::seconds(30);

// Asks until the readings have the file list or the time is up, answering the source's requests meanwhile.
// A busy machine can only make a refusal pass sooner, so a refusal is asked for over a short span.
std::optional<std::string> listAfterAsking(GlobalInput& input, DragSource& source,
                                           std::chrono::milliseconds span = answerDeadline) {
    for (const auto until = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < until;) {
        if (auto list = input.draggedFileList()) return list;
        source.serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Waits for the server's notice of a new drag offer.
bool noticed(GlobalInput& input, std::uint64_t before) {
    for (const auto until = std::chrono::steady_clock::now() + answerDeadline; std::chrono::steady_clock::now() < until;) {
        if (input.dragChangeCount() > before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(X11GlobalInputTest, ReadsThePointerAndTheDragOffersTypes) {
    auto input = openX11GlobalInput();
    ASSERT_NE(input, nullptr);
    EXPECT_GE(input->eventDescriptor(), 0);
    EXPECT_FALSE(input->draggedFileList());

    DragSource source;
    source.warp(123, 45);
    const PointerReading reading = input->pointer();
    EXPECT_EQ(reading.x, 123);
    EXPECT_EQ(reading.y, 45);
    EXPECT_FALSE(reading.primaryDown);
    EXPECT_FALSE(input->escapeDown());

    // The list itself is read while the drag is held, once per offer: the drop panel judges the files.
    std::uint64_t before = input->dragChangeCount();
    const std::string notes = "file:///home/ana/notes.txt\r\n";
    source.offer({"text/plain", "UTF8_STRING", "text/uri-list", "x-special/gnome-copied-files"}, true, notes);
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_EQ(listAfterAsking(*input, source), notes);

    // A new offer is asked again, not answered from the last one.
    before = input->dragChangeCount();
    const std::string pictures = "file:///home/ana/a.png\r\nfile:///home/ana/b%20c.jpg\r\n";
    source.offer({"text/uri-list", "text/plain"}, true, pictures);
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_EQ(listAfterAsking(*input, source), pictures);

    // Without text/uri-list there is no list, and nothing is asked for it.
    before = input->dragChangeCount();
    source.offer({"text/plain", "UTF8_STRING", "TEXT", "STRING"});
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_FALSE(listAfterAsking(*input, source, std::chrono::milliseconds(300)));

    // No type list: the answer to TARGETS decides, for each new offer.
    before = input->dragChangeCount();
    source.offer({"text/uri-list"}, false, notes);
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_EQ(listAfterAsking(*input, source), notes);
    before = input->dragChangeCount();
    source.offer({"text/plain", "UTF8_STRING"}, false);
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_FALSE(listAfterAsking(*input, source, std::chrono::milliseconds(300)));
}

// The descriptor is what an event loop watches between drags: a notice must make it readable even when a
// reading taken meanwhile has already pulled the notice off the connection.
TEST(X11GlobalInputTest, ANewOfferWakesTheDescriptorThoughAReadingCameFirst) {
    auto input = openX11GlobalInput();
    ASSERT_NE(input, nullptr);
    DragSource source;
    input->pump();
    source.offer({"text/uri-list"});
    input->pointer();
    input->escapeDown();
    pollfd waiting{input->eventDescriptor(), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 5000), 1);
    EXPECT_EQ(input->dragChangeCount(), 1u);
}

}  // namespace
}  // namespace mirelo::platform
