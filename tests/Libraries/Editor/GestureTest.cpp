/*
 * Makes short edits on controls under a hand-set clock and checks which begin and end edits the
 * host hears, and when. A control's edit goes through the editor and the effect to a host
 * callback, which writes to one global log; the editor keeps a second log of the calls it gets as
 * listener. Time moves when a test moves it, and a quiet gesture is ended by the editor's next
 * idle call. Each fixture empties the host log first, which keeps the tests independent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/VGEditor.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/CControl.h"
#include "platform/gui/Clock.h"
#include "platform/vst2/AEffect.h"
#include "platform/vst2/AudioEffectX.h"

using namespace VSTGUI;

namespace {

// What the host hears: begin and end edit with the parameter, and on which thread.
struct HostLog {
    std::mutex m;
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    void clear() {
        std::lock_guard<std::mutex> g(m);
        events.clear();
        threads.clear();
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> g(m);
        auto out = events;
        // The thread ids stay until clear(), so after a take() the two lists no longer match entry
        // for entry.
        events.clear();
        return out;
    }
};
HostLog hostLog;

intptr_t recordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) {
        std::lock_guard<std::mutex> g(hostLog.m);
        hostLog.events.push_back((opcode == audioMasterBeginEdit ? "b" : "e") + std::to_string(index));
        hostLog.threads.push_back(std::this_thread::get_id());
    }
    return 1;
}

class Effect : public AudioEffectX {
public:
    Effect() : AudioEffectX(recordingHost, 1, 8) {}
    void processReplacing(float**, float**, int32_t) override {}
};

// The editor also records the listener face, to check pairing at that level.
class Editor : public VGEditor {
public:
    explicit Editor(AudioEffect* fx) : VGEditor(fx) {}
    void openHeadless(ManualClock* clock) {
        frame = createFrame(CRect(0, 0, 200, 100), nullptr);
        frame->setClock(clock);
        std::lock_guard<ViewLock> g(frame->viewLock());
        for (int tag = 0; tag < 3; ++tag) {
            // The tag is also the index in the array, which step() relies on.
            controls[tag] = new CControl(CRect(tag * 10.f, 0, tag * 10.f + 10, 10), this, tag);
            frame->addView(controls[tag]);
        }
    }
    // Capitals keep this log apart from the host's "b" and "e". The host's events do not depend on
    // these overrides: it hears its own pair although they pass nothing on.
    void controlBeginEdit(CControl* c) override { listened.push_back("B" + std::to_string(c->getTag())); }
    void controlEndEdit(CControl* c) override { listened.push_back("E" + std::to_string(c->getTag())); }
    CFrame* theFrame() const { return frame; }
    CControl* controls[3] = {};
    std::vector<std::string> listened;
};

struct Fixture {
    Fixture() {
        hostLog.clear();
        fx = new Effect;
        editor = new Editor(fx); // owned by the effect
        editor->openHeadless(&clock);
    }
    // The editor goes with the effect, while the clock, a member destroyed after this body, still
    // exists.
    ~Fixture() { delete fx; }
    // One wheel-like step. Its deferred end does not reach the host at once; it starts the quiet
    // time, and a further step on the same control within it joins the same gesture.
    void step(int tag) {
        CControl* c = editor->controls[tag];
        c->beginEditDeferred();
        c->setValue(c->getValue() + 0.01f);
        c->endEditDeferred();
    }
    // The clock is set before the tick, because the tick compares the quiet time with the clock.
    void at(uint64_t ms) {
        clock.set(ms);
        editor->idle();
    }
    ManualClock clock{1000};
    Effect* fx;
    Editor* editor;
};

using Events = std::vector<std::string>;

} // namespace

TEST(Gestures, WheelStepsEndOnTheTickOnceQuietFor250Ms) {
    {
        Fixture f;
        f.step(1);
        EXPECT_EQ(hostLog.take(), Events{"b1"});
        f.at(1249);
        EXPECT_TRUE(hostLog.take().empty());
        f.at(1250);
        EXPECT_EQ(hostLog.take(), Events{"e1"});
        EXPECT_EQ(f.editor->listened, (Events{"B1", "E1"}));
    }
    {
        Fixture f; // steps every 100 ms for a second: one gesture
        for (int i = 0; i <= 10; ++i) {
            // The tick comes before the step, so it sees a gap of 100 ms since the last one and
            // must leave the gesture open.
            f.at(1000 + 100 * i);
            f.step(2);
        }
        f.at(2000 + 249);
        EXPECT_EQ(hostLog.take(), Events{"b2"});
        f.at(2000 + 250);
        EXPECT_EQ(hostLog.take(), Events{"e2"});
    }
}

TEST(Gestures, AStepInProgressIsNeverCut) {
    Fixture f;
    f.step(0);
    f.at(1200);
    CControl* c = f.editor->controls[0];
    c->beginEditDeferred(); // a step begins just before the quiet time is over
    // The first step's quiet time would have run out at 1250, but the begin at 1200 is still open,
    // so neither this tick nor the one at 5000 may end the gesture.
    f.at(1300);
    f.at(5000);
    EXPECT_EQ(hostLog.take(), Events{"b0"});
    c->endEditDeferred(); // counts again from here
    f.at(5249);
    EXPECT_TRUE(hostLog.take().empty());
    f.at(5250);
    EXPECT_EQ(hostLog.take(), Events{"e0"});
}

TEST(Gestures, ABeginElsewhereEndsThePendingGestureFirst) {
    Fixture f;
    f.step(0);
    f.at(1100);
    f.step(1); // another control within 250 ms
    EXPECT_EQ(hostLog.take(), (Events{"b0", "e0", "b1"}));
    f.at(1200);
    f.editor->controls[1]->beginEdit(); // a drag on the pending control
    f.editor->controls[1]->endEdit();
    // A plain begin does not join a pending gesture, even on the same control: the pending one
    // ends first, then the drag sends its own pair without any quiet time.
    EXPECT_EQ(hostLog.take(), (Events{"e1", "b1", "e1"}));
    f.at(3000);
    EXPECT_TRUE(hostLog.take().empty()); // nothing left to end
}

TEST(Gestures, RemovingTheControlOrClosingEndsAtOnce) {
    {
        Fixture f;
        f.step(2);
        f.at(1100);
        {
            std::lock_guard<ViewLock> g(f.editor->theFrame()->viewLock());
            // The end has to come from the removal itself, as no tick follows before the log is
            // read.
            f.editor->theFrame()->removeView(f.editor->controls[2]);
        }
        EXPECT_EQ(hostLog.take(), (Events{"b2", "e2"}));
    }
    {
        Fixture f;
        f.step(0);
        f.editor->close();
        EXPECT_EQ(hostLog.take(), (Events{"b0", "e0"}));
    }
}

TEST(Gestures, ACopyStartsIdle) {
    Fixture f;
    f.step(0);
    CControl* copy = static_cast<CControl*>(f.editor->controls[0]->newCopy());
    EXPECT_EQ(hostLog.take(), Events{"b0"});
    copy->endEditDeferred(); // not in a frame: an immediate end of its own
    copy->forget();
    EXPECT_TRUE(hostLog.take().empty());
    // The listener hears the copy's end, the host does not: its one open gesture belongs to the
    // original.
    EXPECT_EQ(f.editor->listened, (Events{"B0", "E0"}));
    f.at(1250); // the original's gesture is untouched
    EXPECT_EQ(hostLog.take(), Events{"e0"});
}

// Steps arrive from another thread through the UI queue while the UI thread
// ticks: every begin and end happens on the UI thread, paired, never overlapping.
TEST(Gestures, StepsQueuedFromAnotherThreadStayOnTheUiThread) {
    Fixture f;
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        for (int i = 0; i < 300; ++i) {
            // Seven steps in a row on one control, then the next: 0 to 6 go to tag 0, 7 to 13 to
            // tag 1, 14 to 20 to tag 2, 21 to tag 0 again.
            const int tag = (i / 7) % 3;
            f.editor->theFrame()->runOnUi([&f, tag] { f.step(tag); });
            // Every fifth step is followed by 260 ms, past the quiet time, the others by 20 ms, so
            // gestures can end by a tick as well as by a step on another control.
            f.clock.advance(i % 5 == 0 ? 260 : 20);
            std::this_thread::yield();
        }
        done = true;
    });
    while (!done) {
        f.editor->idle();
    }
    feeder.join();
    // Runs steps queued after the loop's last tick. Only then is the clock moved on, so that the
    // following tick ends the last gesture.
    f.editor->idle();
    f.clock.advance(1000);
    f.editor->idle();
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
    {
        std::lock_guard<std::mutex> g(hostLog.m);
        events = hostLog.events;
        threads = hostLog.threads;
    }
    ASSERT_FALSE(events.empty());
    for (const auto& t : threads) {
        EXPECT_EQ(t, std::this_thread::get_id());
    }
    // Tag of the gesture now open, empty when there is none. A begin must find it empty and an end
    // must name the same tag.
    std::string open;
    for (const auto& e : events) {
        if (e[0] == 'b') {
            EXPECT_TRUE(open.empty()) << "overlap at " << e;
            open = e.substr(1);
        } else {
            EXPECT_EQ(open, e.substr(1));
            open.clear();
        }
    }
    EXPECT_TRUE(open.empty());
}
