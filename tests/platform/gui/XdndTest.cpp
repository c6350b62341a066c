// The frame window's XDND drop target under a private Xvfb server; a second
// connection plays the drag source. Every wait is bounded. Skips when Xvfb is
// missing.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/CDropSource.h"
#include "platform/gui/DragTempFolder.h"
#include "platform/gui/x11/XdndSource.h"
#include "platform/gui/x11/XdndTarget.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace VSTGUI;
using namespace VSTGUI::x11;

namespace {

// Logs each call as one string, so a test compares the whole sequence of callbacks in one go. Both
// dragEnter and drop return true, so a refusal that the source sees comes from XdndTarget and not
// from here.
struct Recorder : DropReceiver {
    std::vector<std::string> log;
    std::vector<std::string> entered; // the paths the enter was given
    bool dragEnter(const std::vector<std::string>& paths, const CPoint& p) override {
        // The target window has no border and is created at the root's origin, so a root position
        // of 20,30 is expected back as "enter 20,30".
        log.push_back("enter " + std::to_string((int)p.h) + "," + std::to_string((int)p.v));
        entered = paths;
        return true;
    }
    bool dragMove(const CPoint&) override {
        log.push_back("move");
        return true;
    }
    void dragLeave(const CPoint&) override { log.push_back("leave"); }
    bool drop(const std::vector<std::string>& paths, const CPoint&) override {
        std::string s = "drop";
        for (const auto& p : paths) s += " [" + p + "]";
        log.push_back(s);
        return true;
    }
};

// False makes the server create a name it has not seen yet. Atoms belong to the server, so both
// connections get the same value for the same name.
Atom A(Display* d, const char* n) { return XInternAtom(d, n, False); }

class XdndTest : public ::testing::Test {
protected:
    // Declared before the members that use a connection, so it is destroyed after them.
    sorvane::testing::XvfbServer server;
    // Null when SetUp skipped and after a test has closed the connection itself; TearDown relies
    // on that to avoid closing it twice.
    Display* td = nullptr; // the frame's connection
    Window target = 0;
    XdndTarget dnd;
    Recorder rec;

    void SetUp() override {
        std::string why;
        // The skip returns from SetUp only; TearDown still runs, then with td null.
        if (!server.start(why)) GTEST_SKIP() << why;
        td = sorvane::testing::XvfbServer::connect();
        ASSERT_NE(td, nullptr);
        target = XCreateSimpleWindow(td, DefaultRootWindow(td), 0, 0, 200, 200, 0, 0, 0);
        XMapWindow(td, target);
        dnd.attach(td, target, &rec);
        // Requests on different connections have no fixed order. The sync makes sure the server
        // has handled the map and the attach before a source on another connection looks for the
        // window.
        XSync(td, False);
    }
    void TearDown() override {
        if (td) {
            // The detach comes first because dnd was attached to this connection, which is gone
            // after the close.
            dnd.detach();
            XCloseDisplay(td);
        }
    }
    // One pass that does not block. The tick follows even when no event came, so work that depends
    // on time goes on while the source is silent.
    void pumpTarget() {
        // XNextEvent blocks on an empty queue, which would defeat the deadlines of the callers;
        // XPending keeps it from being called then.
        while (XPending(td)) {
            XEvent ev;
            XNextEvent(td, &ev);
            dnd.handleEvent(ev);
        }
        dnd.tick();
    }
};

// The source side: its own connection and window, owning XdndSelection.
struct Source {
    Display* d = nullptr;
    Window w = 0;
    std::string list;
    // Read in await: when false, selection requests are taken off the queue and left unanswered.
    bool answerRequests = true;

    // Takes the selection from whoever held it. After the sync the server knows this window as the
    // owner, so a target that asks for the list on entering reaches it.
    explicit Source(std::string uriList) : list(std::move(uriList)) {
        d = sorvane::testing::XvfbServer::connect();
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 300, 300, 10, 10, 0, 0, 0);
        XSetSelectionOwner(d, A(d, "XdndSelection"), w, CurrentTime);
        XSync(d, False);
    }
    ~Source() { vanish(); }
    // Closing the connection makes the server destroy the window and drop the selection ownership,
    // with no XdndLeave sent. Clearing d turns the destructor's second call into a no-op.
    void vanish() {
        if (d) XCloseDisplay(d);
        d = nullptr;
    }
    // Slot 0 carries the sender's window, so l1 to l4 land in the slots of the same number. With
    // an empty event mask the server delivers to the client that created the window, whatever
    // events it selected. The flush is needed because the caller may go on to wait on the other
    // connection, leaving the message in Xlib's buffer.
    void send(Window to, const char* type, long l1, long l2, long l3, long l4) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = to;
        ev.xclient.message_type = A(d, type);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = (long)w;
        ev.xclient.data.l[1] = l1;
        ev.xclient.data.l[2] = l2;
        ev.xclient.data.l[3] = l3;
        ev.xclient.data.l[4] = l4;
        XSendEvent(d, to, False, NoEventMask, &ev);
        XFlush(d);
    }
    // The top byte of slot 1 is the protocol version: 5 << 24 is 0x05000000. Its lowest bit stays
    // clear, which says that the types fit into slots 2 to 4; here just one is offered.
    void enter(Window to) { send(to, "XdndEnter", 5L << 24, (long)A(d, "text/uri-list"), 0, 0); }
    // Root coordinates share one slot, x in the upper 16 bits: 20,30 becomes 20 * 65536 + 30 =
    // 1310750. A negative y would overwrite the bits of x.
    void position(Window to, int x, int y) { send(to, "XdndPosition", 0, (x << 16) | y, CurrentTime, (long)A(d, "XdndActionCopy")); }
    // Answers selection requests meanwhile; the client message of that type, or false at the deadline.
    bool await(const char* type, XClientMessageEvent& out, const std::function<void()>& pumpOther) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            // Source and target share this thread, so the target makes progress only while this
            // callback runs.
            pumpOther();
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                // Has to happen during the wait: the target holds back its status until the list
                // has come, so an unanswered request would let the wait run to its deadline.
                if (ev.type == SelectionRequest && answerRequests) answer(ev.xselectionrequest);
                // Returns at the first match and leaves later events queued for the next await.
                // Client messages of other types are discarded on the way.
                if (ev.type == ClientMessage && ev.xclient.message_type == A(d, type)) {
                    out = ev.xclient;
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The notify repeats the requestor, selection, target and time of the request so that the
    // asker can match it. A property of None means refusal and stays that way for types other than
    // text/uri-list. The data is stored before the notify is sent, since the asker reads the
    // property on receiving it.
    void answer(const XSelectionRequestEvent& r) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        reply.xselection.property = None;
        if (r.target == A(d, "text/uri-list")) {
            XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                            (const unsigned char*)list.data(), (int)list.size());
            reply.xselection.property = r.property;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        XFlush(d);
    }
};

} // namespace

TEST(UriList, ParsesLocalFilesAndRefusesTheRest) {
    struct Case {
        const char* list;
        std::vector<std::string> paths;
        int refused;
    } cases[] = {
        {"file:///tmp/a%20b.scl\r\n", {"/tmp/a b.scl"}, 0},
        {"# comment\r\nfile:///x/1.scl\r\nfile://localhost/x/%C3%A9.kbm", {"/x/1.scl", "/x/\xC3\xA9.kbm"}, 0},
        {"\n\nfile:/y.tun\n", {"/y.tun"}, 0},
        {"http://example.com/a.scl\r\n", {}, 1},
        {"file://elsewhere.example/a.scl\r\n", {}, 1},
        {"file:///a%zz\r\nfile:///b%2\r\nfile:///c%00d\r\n", {}, 3},
        {"file:///ok\r\nnot a uri\r\n", {"/ok"}, 1},
        {"file://\r\nfile:relative\r\nfile:///q?x=1\r\n", {}, 3},
    };
    for (const Case& c : cases) {
        const UriListPaths r = parseUriList(c.list);
        EXPECT_EQ(r.paths, c.paths) << c.list;
        EXPECT_EQ(r.refused, c.refused) << c.list;
    }
    // The round trip needs escaping on the way out: a literal "%25" left as it is would come back
    // as "%", and the raw newline would split one entry into two.
    const std::vector<std::string> odd = {"/tmp/a b/%25 #?.scl", "/t/\xC3\xA9\n.kbm"};
    EXPECT_EQ(parseUriList(makeUriList(odd)).paths, odd);
}

TEST_F(XdndTest, DropsAndRefusalsFromAnotherClient) {
    // The rows share one XdndTarget, so each also checks that the drag before it left nothing
    // behind. An empty log doubles as the sign that the status must refuse, while accepted is
    // about the finish message: the bad lists are dropped and still get an answer.
    struct Case {
        const char* name;
        std::string list;
        bool drop; // false: leave instead
        bool accepted;
        std::vector<std::string> log; // a refused list never reaches the receiver
    } cases[] = {
        {"one file", "file:///tmp/Scale.scl\r\n", true, true, {"enter 20,30", "move", "drop [/tmp/Scale.scl]"}},
        {"several files", "file:///s/a.scl\r\nfile:///s/b%20c.kbm\r\n", true, true,
         {"enter 20,30", "move", "drop [/s/a.scl] [/s/b c.kbm]"}},
        {"non-file URI", "https://example.com/a.scl\r\n", true, false, {}},
        {"malformed list", "file:///a%G1\r\n\x01\x02garbage", true, false, {}},
        {"leave without drop", "file:///tmp/x.scl\r\n", false, false, {"enter 20,30", "move", "leave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.log.clear();
        Source s(c.list);
        XClientMessageEvent status{}, finished{};
        s.enter(target);
        s.position(target, 20, 30);
        ASSERT_TRUE(s.await("XdndStatus", status, [&] { pumpTarget(); }));
        EXPECT_EQ((Window)status.data.l[0], target);
        // The status waits for the list, so the first one already answers for the files.
        EXPECT_EQ(status.data.l[1] & 1, c.log.empty() ? 0 : 1);
        if (!c.log.empty()) {
            // The receiver must already have the parsed paths on entering, not just at the drop.
            EXPECT_EQ(rec.entered, parseUriList(c.list).paths);
        }
        // The first position reached the receiver as the enter; this second one produces the
        // single "move" in the expected logs.
        s.position(target, 21, 31);
        ASSERT_TRUE(s.await("XdndStatus", status, [&] { pumpTarget(); }));
        if (c.drop) {
            s.send(target, "XdndDrop", 0, CurrentTime, 0, 0);
            ASSERT_TRUE(s.await("XdndFinished", finished, [&] { pumpTarget(); }));
            // The lowest bit of slot 1 tells the source whether the drop was taken.
            EXPECT_EQ(finished.data.l[1] & 1, c.accepted ? 1 : 0);
        } else {
            s.send(target, "XdndLeave", 0, 0, 0, 0);
            // A leave gets no reply message, so the loop polls the target's own state instead of
            // calling await.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (dnd.dragActive() && std::chrono::steady_clock::now() < end) pumpTarget();
        }
        EXPECT_FALSE(dnd.dragActive());
        EXPECT_EQ(rec.log, c.log);
    }
}

TEST_F(XdndTest, AVanishedSourceIsForgottenAndTheNextDragWorks) {
    for (bool dropsFirst : {false, true}) {
        SCOPED_TRACE(dropsFirst ? "drops before the list came, then vanishes" : "never answers, then vanishes");
        rec.log.clear();
        // Longer than the 50 ms of pumping below and far shorter than the 3 s wait, so the check
        // for an active drag and the check for a forgotten one fall on either side of it.
        dnd.silenceMs = 100;
        {
            Source s("file:///tmp/x.scl\r\n");
            s.answerRequests = false;
            s.enter(target);
            s.position(target, 5, 5);
            // This drop arrives while the list is still outstanding, so the target has to hold it;
            // neither variant may report anything to the receiver.
            if (dropsFirst) s.send(target, "XdndDrop", 0, CurrentTime, 0, 0);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while (std::chrono::steady_clock::now() < until) pumpTarget();
            EXPECT_TRUE(dnd.dragActive()); // still waiting for the list
            s.vanish();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (dnd.dragActive() && std::chrono::steady_clock::now() < end) {
            pumpTarget();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(dnd.dragActive());
        EXPECT_TRUE(rec.log.empty()); // the receiver never saw a drag without files

        rec.log.clear();
        Source next("file:///tmp/y.scl\r\n");
        XClientMessageEvent status{}, finished{};
        next.enter(target);
        next.position(target, 20, 30);
        ASSERT_TRUE(next.await("XdndStatus", status, [&] { pumpTarget(); }));
        next.send(target, "XdndDrop", 0, CurrentTime, 0, 0);
        ASSERT_TRUE(next.await("XdndFinished", finished, [&] { pumpTarget(); }));
        // One position was sent, so there is an enter and no "move". The enter also shows that the
        // target began a new drag and did not carry on the abandoned one.
        EXPECT_EQ(rec.log, (std::vector<std::string>{"enter 20,30", "drop [/tmp/y.scl]"}));
    }
}

TEST_F(XdndTest, WindowAnnouncesTheProtocolVersion) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(td, target, A(td, "XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &n, &after, &data),
              Success);
    // Must hold before the data is read below; a missing property gives n = 0.
    ASSERT_EQ(n, 1u);
    // Xlib hands out items of format 32 as longs, even where a long has 64 bits, so the cast to
    // Atom reads exactly one item.
    EXPECT_EQ(*(const Atom*)data, (Atom)XdndTarget::version);
    XFree(data);
}

// Our drag out, against the drop target above on another connection.
TEST_F(XdndTest, DragOutOffersTheFilesAsUriList) {
    // The row with the vanishing target has to stay last: it closes td, and the target window goes
    // with that connection, so a later row would find nothing to drop on.
    struct Case {
        const char* name;
        int x, y;           // where the pointer is released
        bool targetVanishes; // after the drop, before finishing
        XdndSource::State end;
        std::vector<std::string> log;
    } cases[] = {
        {"onto the target", 20, 30, false, XdndSource::State::dropped,
         {"enter 20,30", "drop [/tmp/Sorvane drag/Scale.scl] [/tmp/Sorvane drag/Scale.kbm]"}},
        {"outside any target", 400, 400, false, XdndSource::State::refused, {}},
        {"target vanishes", 20, 30, true, XdndSource::State::refused, {"enter 20,30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec.log.clear();
        Display* sd = sorvane::testing::XvfbServer::connect();
        ASSERT_NE(sd, nullptr);
        const Window ours = XCreateSimpleWindow(sd, DefaultRootWindow(sd), 300, 300, 10, 10, 0, 0, 0);
        XSync(sd, False);
        {
            // The space in the folder name has to survive the escaping into the URI list and the
            // parsing on the target's side. The inner scope ends the drag before its connection is
            // closed.
            XdndSource drag(sd, ours, {"/tmp/Sorvane drag/Scale.scl", "/tmp/Sorvane drag/Scale.kbm"});
            // Keeps the wait for a finish that never comes, as in the vanishing row, well inside
            // the 3 s limit of until.
            drag.finishMs = 200;
            auto pumpBoth = [&] {
                // The vanishing row sets td to null while the source still has to be pumped.
                if (td) pumpTarget();
                while (XPending(sd)) {
                    XEvent ev;
                    XNextEvent(sd, &ev);
                    drag.handleEvent(ev);
                }
                drag.tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            auto until = [&](const std::function<bool()>& done) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
                while (!done() && std::chrono::steady_clock::now() < end) pumpBoth();
                // Asks once more after the loop, so the result reflects the state after the last
                // pump.
                return done();
            };
            drag.moveTo(c.x, c.y);
            // The target is 200 wide and starts at x = 0, so this separates the rows released over
            // it (x = 20) from the one at 400.
            if (c.x < 200) {
                ASSERT_EQ(drag.currentTarget(), target);
                // Releasing before the target has accepted would test a different case from the
                // completed drop these rows expect.
                ASSERT_TRUE(until([&] { return drag.targetAccepts(); }));
            } else {
                EXPECT_EQ(drag.currentTarget(), 0u);
            }
            if (c.targetVanishes) {
                // The release goes first, so the source is already past the drop when the target's
                // connection closes. The target is not pumped in between, which is why the
                // expected log has the enter but no drop.
                drag.release();
                dnd.detach();
                XCloseDisplay(td);
                td = nullptr;
            } else {
                drag.release();
            }
            EXPECT_TRUE(until([&] {
                return drag.state() != XdndSource::State::dragging && drag.state() != XdndSource::State::dropping;
            }));
            EXPECT_EQ(drag.state(), c.end);
        }
        XCloseDisplay(sd);
        EXPECT_EQ(rec.log, c.log);
    }
}

// A drag out whose named item becomes a file: the target's request writes it
// into a fresh folder (the folder of the list made before goes), the target
// gets a path whose file holds the bytes, and the end of the drag removes it.
TEST_F(XdndTest, DragOutWritesNamedItemsAfreshForEachRequest) {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's
    // in place.
    char base[] = "/tmp/sorvane-xdnd-test-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    const std::string bytes = "! 5-4.scl\n5/4 chain\n 1\n 5/4\n";
    CDropSource items;
    items.add(std::string("/tmp/plain.kbm"));
    // The slash in the name cannot be part of a file name; the check further down expects "5_4
    // chain.scl".
    items.add(bytes.data(), long(bytes.size()), CDropSource::kNamedBinary, "5/4 chain.scl");
    Display* sd = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(sd, nullptr);
    const Window ours = XCreateSimpleWindow(sd, DefaultRootWindow(sd), 300, 300, 10, 10, 0, 0, 0);
    XSync(sd, False);
    std::string requestFolder;
    {
        // Declared before the drag, so it is destroyed after it: the request callback refers to
        // this folder object.
        DragTempFolder files(base);
        const std::vector<std::string> first = files.write(items);
        ASSERT_EQ(first.size(), 2u);
        const std::string firstFolder = files.folder();
        XdndSource drag(sd, ours, first);
        drag.finishMs = 500;
        // Writes the items again when the list is requested; the paths returned here are the ones
        // the target must see, not those in first.
        drag.onRequest = [&] { return files.write(items); };
        auto pumpBoth = [&] {
            pumpTarget();
            while (XPending(sd)) {
                XEvent ev;
                XNextEvent(sd, &ev);
                drag.handleEvent(ev);
            }
            drag.tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        auto until = [&](const std::function<bool()>& done) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!done() && std::chrono::steady_clock::now() < end) pumpBoth();
            return done();
        };
        drag.moveTo(20, 30);
        ASSERT_TRUE(until([&] { return drag.targetAccepts(); }));
        // Read only after the target has accepted. By then it has fetched the list, so the folder
        // is the one made for that request.
        requestFolder = files.folder();
        EXPECT_NE(requestFolder, firstFolder);
        struct stat st{};
        EXPECT_NE(stat(firstFolder.c_str(), &st), 0); // the earlier folder went
        ASSERT_EQ(stat(requestFolder.c_str(), &st), 0);
        // The mask strips the file type bits; what is left must give access to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        drag.release();
        ASSERT_TRUE(until([&] { return drag.state() == XdndSource::State::dropped; }));
        ASSERT_EQ(rec.entered.size(), 2u);
        EXPECT_EQ(rec.entered[0], "/tmp/plain.kbm");
        EXPECT_EQ(rec.entered[1], requestFolder + "/5_4 chain.scl");
        // Has to be read inside this scope, as the file is gone once the folder object is
        // destroyed.
        std::ifstream in(rec.entered[1], std::ios::binary);
        std::stringstream got;
        got << in.rdbuf();
        EXPECT_EQ(got.str(), bytes);
    }
    struct stat st{};
    EXPECT_NE(stat(requestFolder.c_str(), &st), 0); // the end of the drag removed it
    XCloseDisplay(sd);
    // Removes the base only if it is empty, so it has to come after the folder inside it has gone.
    rmdir(base);
}

// Texts go out as UTF8_STRING and text/plain, without a file list when there
// are no files; a target that asks for the text gets it.
TEST_F(XdndTest, TextIsOfferedAsUtf8AndPlainText) {
    Display* sd = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(sd, nullptr);
    const Window ours = XCreateSimpleWindow(sd, DefaultRootWindow(sd), 300, 300, 10, 10, 0, 0, 0);
    // Belongs to the target's connection and receives the converted selection as a property.
    const Window asker = XCreateSimpleWindow(td, DefaultRootWindow(td), 0, 0, 1, 1, 0, 0, 0);
    XSync(sd, False);
    // A plain XDND window that records the enter instead of our target.
    dnd.detach();
    XSync(td, False);
    const Atom aware = A(td, "XdndAware");
    // Held in an Atom because Xlib expects format 32 data as an array of longs, not of 32-bit
    // integers.
    const Atom v = 5;
    // Announces protocol version 5 by hand, so the source still finds a drop target here after the
    // detach.
    XChangeProperty(td, target, aware, XA_ATOM, 32, PropModeReplace, (const unsigned char*)&v, 1);
    XSync(td, False);
    {
        XdndSource drag(sd, ours, {});
        drag.offerFiles = false;
        drag.text = "5/4 chain";
        drag.moveTo(20, 30);
        XSync(sd, False);
        XClientMessageEvent enter{};
        bool gotEnter = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!gotEnter && std::chrono::steady_clock::now() < end) {
            while (XPending(td)) {
                XEvent ev;
                XNextEvent(td, &ev);
                if (ev.type == ClientMessage && ev.xclient.message_type == A(td, "XdndEnter")) {
                    enter = ev.xclient;
                    gotEnter = true;
                }
            }
        }
        ASSERT_TRUE(gotEnter);
        // Slots 2 to 4 list the offered types. Two are filled and the zero in the last shows that
        // no file list is offered.
        EXPECT_EQ((Atom)enter.data.l[2], A(td, "UTF8_STRING"));
        EXPECT_EQ((Atom)enter.data.l[3], A(td, "text/plain"));
        EXPECT_EQ(enter.data.l[4], 0);
        for (const char* type : {"UTF8_STRING", "text/plain", "text/uri-list"}) {
            SCOPED_TRACE(type);
            XConvertSelection(td, A(td, "XdndSelection"), A(td, type), A(td, "GOT"), asker, CurrentTime);
            XFlush(td);
            bool answered = false;
            std::string got;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!answered && std::chrono::steady_clock::now() < until) {
                // The source answers from its own event handling, so its connection has to be
                // pumped before the notify can turn up on td.
                while (XPending(sd)) {
                    XEvent ev;
                    XNextEvent(sd, &ev);
                    drag.handleEvent(ev);
                }
                while (XPending(td)) {
                    XEvent ev;
                    XNextEvent(td, &ev);
                    if (ev.type != SelectionNotify) continue;
                    answered = true;
                    // A refusal counts as an answer and leaves got empty, which is what the
                    // text/uri-list pass expects.
                    if (ev.xselection.property == None) break;
                    Atom t = 0;
                    int format = 0;
                    unsigned long n = 0, after = 0;
                    unsigned char* data = nullptr;
                    // The length is in units of four bytes, so up to 4096 bytes are read. True
                    // deletes the property afterwards, so the next type cannot pick up this one's
                    // data.
                    XGetWindowProperty(td, asker, A(td, "GOT"), 0, 1024, True, AnyPropertyType, &t, &format, &n,
                                       &after, &data);
                    if (data) {
                        // The length comes from n, which counts bytes for data of format 8.
                        got.assign((const char*)data, n);
                        XFree(data);
                    }
                }
            }
            ASSERT_TRUE(answered);
            EXPECT_EQ(got, std::string(type) == "text/uri-list" ? "" : "5/4 chain");
        }
        // Ends the drag while its connection is still open; there is no release in this test.
        drag.cancel();
    }
    XCloseDisplay(sd);
}
