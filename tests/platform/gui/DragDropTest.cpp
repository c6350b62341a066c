// Drag and drop inside a frame: a scripted drag session routed through the
// frame to the views under it (enter, move, leave, drop, nested containers,
// views removed mid-drag), the frame's drop types, a view's drag out through
// the back end, and the temporary files written for named drag items.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/DragTempFolder.h"

using namespace VSTGUI;

namespace {

// Gives a point as "h,v" for the log and the failure messages. The casts drop any fraction, so
// expected log entries are written in whole units.
std::string pt(const CPoint& p) { return std::to_string(int(p.h)) + "," + std::to_string(int(p.v)); }

// Takes what follows the last dot of the whole path, lowercased: "/s/a.TUN" gives "tun", and a
// path with no dot gives "". A dot in a folder name counts too, so "/a.scl/noext" gives
// "scl/noext", which matches none of the targets' extensions. The cast to unsigned char is needed
// because tolower is undefined for negative char values.
std::string extensionOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string e = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char& c : e) c = char(std::tolower((unsigned char)c));
    return e;
}

// Takes files of its extensions (as the scale list takes .scl and .tun, the
// keyboard .kbm), logging what it is shown.
struct DropTarget : CView {
    DropTarget(const char* n, const CRect& r, std::vector<std::string> exts, std::vector<std::string>* log)
        : CView(r), name(n), extensions(std::move(exts)), log(log) {}
    // Counts the file path items whose extension is in the list. Callers use the count only as yes
    // or no, so one matching file is enough to have the whole drag accepted.
    long takes(CDragContainer* drag) const {
        long n = 0;
        for (long i = 0; i < drag->getCount(); ++i)
            if (drag->getType(i) == CDropSource::kFilePath)
                for (const auto& e : extensions)
                    if (extensionOf(drag->getText(i)) == e) ++n;
        return n;
    }
    // The entry is logged before the decision, so a drag this view refuses still shows up in the
    // log. The point is logged as received, which lets the cases check the translation into the
    // container's coordinates.
    long onDragEnter(CDragContainer* drag, const CPoint& p) override {
        log->push_back(name + ".enter " + pt(p));
        return takes(drag) ? kDropCopy : kDropNone;
    }
    long onDragMove(CDragContainer* drag, const CPoint& p) override {
        log->push_back(name + ".move " + pt(p));
        return takes(drag) ? kDropCopy : kDropNone;
    }
    void onDragLeave(CDragContainer*, const CPoint&) override { log->push_back(name + ".leave"); }
    // A refused drop is logged without paths. takes looks at the whole drag, not at the item in
    // hand, so one accepted file has the path of each file in the drag logged.
    bool onDrop(CDragContainer* drag, const CPoint& p) override {
        std::string s = name + ".drop " + pt(p);
        for (long i = 0; i < drag->getCount(); ++i)
            if (drag->getType(i) == CDropSource::kFilePath && takes(drag)) s += " " + drag->getText(i);
        log->push_back(s);
        return takes(drag) > 0;
    }
    std::string name;
    std::vector<std::string> extensions;
    // Not owned. Both targets of the fixture write to the same vector, so it shows the order of
    // calls across views, such as one view's leave before the next one's enter.
    std::vector<std::string>* log;
};

// A back end whose drag out is scripted: it records what it was given.
struct DragBackend : HeadlessBackend {
    CFrame* frame = nullptr;
    std::vector<size_t> drags;
    // Read while the drag is running, because the frame no longer names an owner once the view's
    // doDrag has returned.
    CView* ownerDuring = nullptr;
    // Handed back as the result of the drag, so a test can see the back end's answer arrive at the
    // view that started it.
    long answer = CView::kDropCopy;
    void attachFrame(CFrame* f) override { frame = f; }
    long doDrag(const CDropSource& source, const CPoint&, CBitmap*) override {
        drags.push_back(source.count());
        ownerDuring = frame->getDragOwner();
        return answer;
    }
};

class DragDrop : public ::testing::Test {
protected:
    void SetUp() override {
        auto be = std::make_unique<DragBackend>();
        // The raw pointer is taken before the move, since be is empty once the frame owns the back
        // end. It stays usable only as long as the frame keeps that back end.
        backend = be.get();
        frame = std::make_unique<CFrame>(CRect(0, 0, 400, 300), nullptr, nullptr, std::move(be));
        std::lock_guard<ViewLock> g(frame->viewLock());
        list = new DropTarget("list", CRect(10, 10, 110, 110), {"scl", "tun"}, &log);
        frame->addView(list);
        // The keyboard sits inside a box, so its points are the box's.
        box = new CViewContainer(CRect(140, 0, 390, 100));
        frame->addView(box);
        // The rectangle is in the box's coordinates. With the box at (140, 0), the keyboard covers
        // 150 to 350 across and 10 to 60 down in the frame, and the frame point (170, 30) reaches
        // it as (30, 30).
        keys = new DropTarget("keys", CRect(10, 10, 210, 60), {"kbm"}, &log);
        box->addView(keys);
        frame->open();
    }

    enum Op { enter, move, leave, drop };
    struct Step {
        Op op;
        CPoint at;
        // For enter and move this is the drop effect, where the cases write 2 for a copy and 0 for
        // none. For a drop it is 1 or 0. A leave returns nothing, so its answer has to be 0.
        long answer; // the effect or the drop's result
    };
    // Plays the steps as one session: the same drag container serves them all, and the view lock
    // is held from the first step to the last.
    void run(const std::vector<std::string>& files, const std::vector<Step>& steps) {
        CDragContainer drag(files);
        std::lock_guard<ViewLock> g(frame->viewLock());
        for (const Step& s : steps) {
            long got = 0;
            switch (s.op) {
            case enter: got = frame->onDragEnter(&drag, s.at); break;
            case move: got = frame->onDragMove(&drag, s.at); break;
            case leave: frame->onDragLeave(&drag, s.at); break;
            case drop: got = frame->onDrop(&drag, s.at) ? 1 : 0; break;
            }
            EXPECT_EQ(got, s.answer) << "step " << int(s.op) << " at " << pt(s.at);
        }
    }

    // Declared before the frame so that it is destroyed after it. The targets keep a pointer to
    // this vector, and it must still exist while the frame is taken down.
    std::vector<std::string> log;
    DragBackend* backend = nullptr;
    std::unique_ptr<CFrame> frame;
    // The view pointers are not owning. A test that removes a view sets its pointer to null, so
    // that later code cannot reach it by mistake.
    DropTarget* list = nullptr;
    DropTarget* keys = nullptr;
    CViewContainer* box = nullptr;
};

} // namespace

// Each case gives the files, the steps with their expected answers, and the exact log. The logs
// pin down three rules: a move onto another view arrives there as an enter rather than a move, a
// drop is followed by a leave, and a view that refused the drag is still sent the drop.
TEST_F(DragDrop, ASessionReachesTheViewsUnderThePointer) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<Step> steps;
        std::vector<std::string> log;
    } cases[] = {
        {"a scale dropped on the list",
         {"/s/a.scl"},
         {{enter, CPoint(20, 20), 2}, {move, CPoint(30, 40), 2}, {drop, CPoint(30, 40), 1}},
         {"list.enter 20,20", "list.move 30,40", "list.drop 30,40 /s/a.scl", "list.leave"}},
        {"a mapping carried from the list to the keyboard (box coordinates)",
         {"/s/m.kbm"},
         {{enter, CPoint(20, 20), 0}, {move, CPoint(170, 30), 2}, {move, CPoint(180, 31), 2}, {drop, CPoint(180, 31), 1}},
         {"list.enter 20,20", "list.leave", "keys.enter 30,30", "keys.move 40,31", "keys.drop 40,31 /s/m.kbm",
          "keys.leave"}},
        {"a scale refused by the keyboard", {"/s/a.tun"},
         {{enter, CPoint(170, 30), 0}, {drop, CPoint(170, 30), 0}},
         {"keys.enter 30,30", "keys.drop 30,30", "keys.leave"}},
        {"left without a drop", {"/s/a.scl"},
         {{enter, CPoint(20, 20), 2}, {leave, CPoint(500, 20), 0}},
         {"list.enter 20,20", "list.leave"}},
        {"a drop on no view", {"/s/a.scl"},
         {{enter, CPoint(300, 200), 0}, {move, CPoint(310, 210), 0}, {drop, CPoint(310, 210), 0}}, {}},
        {"a drop where no move was seen is entered first", {"/s/a.scl"},
         {{enter, CPoint(300, 200), 0}, {drop, CPoint(50, 50), 1}},
         {"list.enter 50,50", "list.drop 50,50 /s/a.scl", "list.leave"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture and its frame are shared by the cases, so only the log is reset here. The
        // two checks for a null drag view after the run make sure no session leaks into the next
        // case.
        log.clear();
        run(c.files, c.steps);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(frame->getDragView(), nullptr);
        EXPECT_EQ(box->getDragView(), nullptr);
    }
}

// A view that goes while a drag is over it is forgotten: the rest of the
// drag reaches nothing (under ASan, a stale pointer would show here).
TEST_F(DragDrop, AViewRemovedMidDragIsForgotten) {
    // The order matters: the first round removes only the keyboard and puts a new one back, while
    // the second takes the box away for good, leaving nothing to run another round on.
    for (bool removeBox : {false, true}) {
        SCOPED_TRACE(removeBox ? "its container goes" : "the view goes");
        log.clear();
        CDragContainer drag(std::vector<std::string>{"/s/m.kbm"});
        std::lock_guard<ViewLock> g(frame->viewLock());
        EXPECT_EQ(frame->onDragEnter(&drag, CPoint(170, 30)), CView::kDropCopy);
        if (removeBox) {
            frame->removeView(box);
            box = nullptr;
        } else {
            box->removeView(keys);
        }
        keys = nullptr;
        EXPECT_EQ(frame->onDragMove(&drag, CPoint(171, 30)), CView::kDropNone);
        EXPECT_FALSE(frame->onDrop(&drag, CPoint(171, 30)));
        frame->onDragLeave(&drag, CPoint(171, 30));
        // The enter is the only entry: the removed view is not sent a leave either, neither on its
        // removal nor by the later calls.
        EXPECT_EQ(log, std::vector<std::string>{"keys.enter 30,30"});
        // The next round enters at the same point and needs a keyboard there again.
        if (!removeBox) {
            keys = new DropTarget("keys", CRect(10, 10, 210, 60), {"kbm"}, &log);
            box->addView(keys);
        }
    }
}

TEST_F(DragDrop, TheFrameTakesFilesOfItsDropTypes) {
    const std::vector<std::string> files = {"/a/x.SCL", "/a/y.kbm", "/a/z.mid", "/a.scl/noext", "/a/.tun", "/a/w.tun"};
    EXPECT_EQ(frame->acceptedDropFiles(files), files); // nothing registered: every file
    frame->addDropType("scl");
    frame->addDropType("TUN");
    frame->addDropType("");
    // Case is ignored on both sides: "scl" takes x.SCL and "TUN" takes w.tun. The name ".tun"
    // counts as having the extension tun, while the dot in the folder "/a.scl" gives noext no
    // extension. The empty type registered above does not let noext in.
    EXPECT_EQ(frame->acceptedDropFiles(files), (std::vector<std::string>{"/a/x.SCL", "/a/.tun", "/a/w.tun"}));
    // Switching drops off wins over the registered types, so even matching files are refused.
    frame->setDropActive(false);
    EXPECT_TRUE(frame->acceptedDropFiles(files).empty());
}

TEST(DragItems, TheSourceCopiesItsItemsAndTheContainerShowsThem) {
    CDropSource source;
    // Three items that must be refused: one of zero size, one of a type the source does not
    // accept, and one with no data. The later count of 3 shows that none of them was kept.
    EXPECT_FALSE(source.add("x", 0, CDropSource::kText));
    EXPECT_FALSE(source.add("x", 1, 4));
    EXPECT_FALSE(source.add(nullptr, 3, CDropSource::kPrivate));
    std::string bytes = "abc";
    EXPECT_TRUE(source.add(std::string("/p/a.scl")));
    EXPECT_TRUE(source.add(bytes.data(), 3, CDropSource::kNamedBinary, "n.scl"));
    // The size is the 17 bytes of the text without its terminator. A name given with a private
    // item is dropped, which the check on the third item's name confirms.
    EXPECT_TRUE(source.add("{\"scalelist\":[1]}", 17, CDropSource::kPrivate, "ignored"));
    bytes = "zzz"; // the source kept its own copy
    EXPECT_EQ(source.count(), 3u);
    EXPECT_TRUE(source.hasPrivate());
    EXPECT_TRUE(source.hasShared());
    EXPECT_EQ(source.all()[2].name, "");

    CDragContainer drag(source);
    ASSERT_EQ(drag.getCount(), 3);
    long size = 0, type = 0;
    // first and next walk the items in the order they were added, setting size and type on each
    // call. The strings are built from the size, so nothing here relies on a terminating zero.
    const void* first = drag.first(size, type);
    EXPECT_EQ(std::string(static_cast<const char*>(first), size_t(size)), "/p/a.scl");
    EXPECT_EQ(type, CDropSource::kFilePath);
    const void* second = drag.next(size, type);
    EXPECT_EQ(std::string(static_cast<const char*>(second), size_t(size)), "abc");
    EXPECT_EQ(type, CDropSource::kNamedBinary);
    EXPECT_EQ(drag.getName(1), "n.scl");
    drag.next(size, type);
    EXPECT_EQ(type, CDropSource::kPrivate);
    // Going past the last item gives null and sets the type to kError, which is also what getType
    // answers for an index out of range.
    EXPECT_EQ(drag.next(size, type), nullptr);
    EXPECT_EQ(type, CDragContainer::kError);
    EXPECT_EQ(drag.getType(-1), CDragContainer::kError);
    EXPECT_EQ(drag.filePaths(), std::vector<std::string>{"/p/a.scl"});
}

TEST_F(DragDrop, AViewsDragOutRunsThroughTheBackEndWithTheFrameKeepingItsOwner) {
    CDropSource empty, one;
    one.add(std::string("/p/a.scl"));
    std::lock_guard<ViewLock> g(frame->viewLock());
    EXPECT_EQ(list->doDrag(&empty), CView::kDropNone); // nothing to drag: no drag at all
    EXPECT_EQ(list->doDrag(nullptr), CView::kDropNone);
    EXPECT_TRUE(backend->drags.empty());
    EXPECT_EQ(list->doDrag(&one), CView::kDropCopy);
    // One entry of value 1 means that a single drag holding one item reached the back end. The two
    // refused calls before it added nothing.
    EXPECT_EQ(backend->drags, std::vector<size_t>{1});
    EXPECT_EQ(backend->ownerDuring, list);
    EXPECT_EQ(frame->getDragOwner(), nullptr);
    CView loose(CRect(0, 0, 1, 1)); // in no frame
    EXPECT_EQ(loose.doDrag(&one), CView::kDropNone);
}

namespace {

// A file that cannot be opened reads as an empty string, so a missing file fails the content
// checks instead of stopping the test.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// True for folders as well as files. A failed stat counts as not existing, whatever the reason.
bool exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST(DragTempFolderTest, ItemNamesBecomeOneSafeFileName) {
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "\xC3\xA9"; // 400 bytes of two-byte characters
    // A cut at 255 bytes would split the 128th character, so the expected name stops one byte
    // short of the limit checked below.
    const std::string cut = longName.substr(0, 254);        // 127 whole characters
    struct Case {
        std::string in, out;
    } cases[] = {
        {"5/4 chain.scl", "5_4 chain.scl"},
        {"..", "item"},
        {".", "item"},
        {"", "item"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"tab\there\nnl\x7f.kbm", "tab_here_nl_.kbm"},
        {longName, cut},
        {"Scale.scl", "Scale.scl"},
    };
    for (const Case& c : cases) {
        const std::string got = DragTempFolder::safeFileName(c.in);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_LE(got.size(), 255u);
    }
}

TEST(DragTempFolderTest, EachRequestWritesAFreshPrivateFolderAndTheEndRemovesIt) {
    // A writable array, because mkdtemp replaces the X characters in place with the name it
    // picked.
    char base[] = "/tmp/sorvane-dragtmp-test-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    CDropSource source;
    source.add(std::string("/p/plain.scl"));
    source.add("AAAA", 4, CDropSource::kNamedBinary, "Scale.scl");
    source.add("text", 4, CDropSource::kText);
    source.add("BB", 2, CDropSource::kNamedBinary, "..");
    source.add("CC", 2, CDropSource::kNamedBinary, "Scale.scl"); // a second item of one name
    source.add("{}", 2, CDropSource::kPrivate);
    source.add("DD", 2, CDropSource::kNamedBinary, nullptr); // no name: never written
    std::string first, second;
    {
        DragTempFolder files(base);
        const auto list = files.write(source);
        // Copied now, because the next write changes what folder() returns and the old path is
        // needed to check that it is gone.
        first = files.folder();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.rfind(std::string(base) + "/", 0), 0u);
        struct stat st{};
        ASSERT_EQ(stat(first.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // The list keeps the source's order. The path passes through unchanged, ".." becomes
        // "item", and the second Scale.scl gets its number before the extension. The text, the
        // private item and the item without a name are left out, so seven items give four paths.
        EXPECT_EQ(list, (std::vector<std::string>{"/p/plain.scl", first + "/Scale.scl", first + "/item",
                                                  first + "/Scale (2).scl"}));
        EXPECT_EQ(readFile(first + "/Scale.scl"), "AAAA");
        EXPECT_EQ(readFile(first + "/item"), "BB");
        EXPECT_EQ(readFile(first + "/Scale (2).scl"), "CC");
        ASSERT_EQ(stat((first + "/Scale.scl").c_str(), &st), 0);
        // Only the owner may read or write the file, matching the owner-only mode of its folder.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const auto again = files.write(source); // the next request
        second = files.folder();
        EXPECT_NE(second, first);
        EXPECT_FALSE(exists(first));
        EXPECT_EQ(again.size(), 4u);
        EXPECT_EQ(readFile(second + "/Scale.scl"), "AAAA");
    }
    // The second folder was still in use when the block ended, so its removal is the work of the
    // DragTempFolder destructor.
    EXPECT_FALSE(exists(second));
    // Paths and texts alone make no folder.
    {
        CDropSource plain;
        plain.add(std::string("/p/x.kbm"));
        DragTempFolder files(base);
        EXPECT_EQ(files.write(plain), std::vector<std::string>{"/p/x.kbm"});
        EXPECT_TRUE(files.folder().empty());
    }
    // A base that cannot take a folder leaves the named items out.
    {
        DragTempFolder files(std::string(base) + "/missing/deeper");
        // The parent folder does not exist, so no folder can be made. The plain path is still
        // returned, since it needs no file written.
        EXPECT_EQ(files.write(source), std::vector<std::string>{"/p/plain.scl"});
    }
    // rmdir succeeds only on an empty folder, so this both cleans up and proves that each folder
    // made under the base has been removed.
    EXPECT_EQ(rmdir(base), 0); // nothing was left behind
}
