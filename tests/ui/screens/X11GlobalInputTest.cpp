// The X11 readings against a real X server: pointer position, Escape, and drag offers seen through XFixes.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <poll.h>

#include "mirelo/platform/GlobalInput.h"

namespace mirelo::platform {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A stand-in drag source: a window that owns the drag selection and lists the types it offers.
class DragSource {
public:
    DragSource() : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_.get(), DefaultRootWindow(display_.get()), 0, 0, 10, 10, 0, 0, 0);
    }
    // Without `listed`, the types are named only to TARGETS requests, as a source with few types may do.
    void offer(const std::vector<const char*>& types, bool listed = true) {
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
    // Answers TARGETS requests that arrived.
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
            XChangeProperty(display_.get(), request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms_.data()), static_cast<int>(atoms_.size()));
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
};

// A deadline long enough for a machine busy with other work; the loops end as soon as the answer comes.
constexpr auto answerDeadline = std::chrono::seconds(30);

// Asks until the readings see files or the time is up, answering the source's requests meanwhile. A busy
// machine can only make a refusal pass sooner, so a refusal is asked for over a short span.
bool offersFilesAfterAsking(GlobalInput& input, DragSource& source,
                            std::chrono::milliseconds span = answerDeadline) {
    for (const auto until = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < until;) {
        if (input.dragOffersFiles()) return true;
        source.serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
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
    EXPECT_FALSE(input->dragOffersFiles());

    DragSource source;
    source.warp(123, 45);
    const PointerReading reading = input->pointer();
    EXPECT_EQ(reading.x, 123);
    EXPECT_EQ(reading.y, 45);
    EXPECT_FALSE(reading.primaryDown);
    EXPECT_FALSE(input->escapeDown());

    std::uint64_t before = input->dragChangeCount();
    source.offer({"text/plain", "UTF8_STRING", "text/uri-list", "x-special/gnome-copied-files"});
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_TRUE(input->dragOffersFiles());

    before = input->dragChangeCount();
    source.offer({"text/plain", "UTF8_STRING", "TEXT", "STRING"});
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_FALSE(input->dragOffersFiles());

    // No type list: the answer to TARGETS decides, for each new offer.
    before = input->dragChangeCount();
    source.offer({"text/uri-list"}, false);
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_TRUE(offersFilesAfterAsking(*input, source));
    before = input->dragChangeCount();
    source.offer({"text/plain", "UTF8_STRING"}, false);
    ASSERT_TRUE(noticed(*input, before));
    EXPECT_FALSE(offersFilesAfterAsking(*input, source, std::chrono::milliseconds(500)));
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
