// The frame's search for dirty views: idle passes with nothing marked look at
// no view, a search looks at each visible view once, and every way a view
// becomes dirty still has it drawn by the next pass (software) or wanted by
// the next round (OpenGL's takeInvalid).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {

class Probe : public CControl {
public:
    explicit Probe(const CRect& r) : CControl(r) {}
    void draw(CDrawContext*) override { ++draws; }
    // A subclass writing its value directly, as many controls do in their handlers.
    void poke(float v) { value = v; }
    int draws = 0;
};

// A mark that drawing does not clear (a text still to be measured): dirty
// until kept goes false.
class KeptMark : public CView {
public:
    explicit KeptMark(const CRect& r) : CView(r) {}
    bool isDirty() const override { return kept || CView::isDirty(); }
    void draw(CDrawContext*) override { ++draws; }
    bool kept = true;
    int draws = 0;
};

// frame (200 x 100)
//   outer (0, 0, 200, 100)
//     inner (10, 10, 110, 60): a, b, row (scrolled below the box, marked)
//     c (150, 10, 190, 40)
//   hidden (0, 80, 50, 100), not visible: d
struct Tree {
    ManualClock clock{1000};
    CFrame* frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr, nullptr, &clock);
    CViewContainer* outer = new CViewContainer(CRect(0, 0, 200, 100));
    CViewContainer* inner = new CViewContainer(CRect(10, 10, 110, 60));
    CViewContainer* hidden = new CViewContainer(CRect(0, 80, 50, 100));
    Probe* a = new Probe(CRect(0, 0, 40, 20));
    Probe* b = new Probe(CRect(50, 0, 90, 20));
    KeptMark* row = new KeptMark(CRect(0, 70, 100, 90));
    Probe* c = new Probe(CRect(150, 10, 190, 40));
    Probe* d = new Probe(CRect(0, 0, 20, 10));
    // Visible views the search looks at: outer, inner, a, b, row, c.
    static constexpr uint64_t kVisible = 6;

    Tree() {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->open();
        frame->addView(outer);
        outer->addView(inner);
        inner->addView(a);
        inner->addView(b);
        inner->addView(row);
        outer->addView(c);
        outer->addView(hidden);
        hidden->addView(d);
        hidden->setVisible(false);
        settle();
    }
    ~Tree() { frame->forget(); }
    void settle() {
        for (int i = 0; i < 3; ++i) frame->update();
    }
    int presents() const { return static_cast<HeadlessBackend&>(frame->getBackend()).presents; }
};

TEST(DirtySearch, IdlePassesWithNothingMarkedLookAtNoViewAndASearchLooksOnceAtEach) {
    Tree t;
    CFrame* frame = t.frame;
    const uint64_t visits = frame->dirtySearchVisits();
    const int before = t.presents();
    for (int i = 0; i < 100; ++i) frame->update();
    // The row's kept mark outside its box calls for no pass and no search.
    EXPECT_EQ(frame->dirtySearchVisits(), visits);
    EXPECT_EQ(t.presents(), before);
    EXPECT_TRUE(t.row->isDirty());
    EXPECT_EQ(t.row->draws, 0);

    t.b->setDirty(true);
    frame->update();
    EXPECT_EQ(frame->dirtySearchVisits(), visits + Tree::kVisible);
    EXPECT_EQ(t.presents(), before + 1);
    EXPECT_FALSE(t.b->isDirty());
    for (int i = 0; i < 100; ++i) frame->update();
    EXPECT_EQ(frame->dirtySearchVisits(), visits + Tree::kVisible);
    EXPECT_EQ(t.presents(), before + 1);
}

// Each way of making a view dirty: the next pass draws it, and one pass
// after that draws nothing and looks at no view.
TEST(DirtySearch, EveryWayOfMarkingAViewHasItDrawnByTheNextPass) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> mark;
        std::function<int(Tree&)> draws;
    };
    const Case cases[] = {
        {"mark on a nested control", [](Tree& t) { t.a->setDirty(true); }, [](Tree& t) { return t.a->draws; }},
        {"new value", [](Tree& t) { t.b->setValue(t.b->getValue() + 0.25f); }, [](Tree& t) { return t.b->draws; }},
        {"value written by the control", [](Tree& t) { t.c->poke(t.c->getValue() + 0.5f); },
         [](Tree& t) { return t.c->draws; }},
        {"old value set apart", [](Tree& t) { t.a->setOldValue(t.a->getValue() - 1); },
         [](Tree& t) { return t.a->draws; }},
        // Moved without invalidating: the kept mark now lies inside its box.
        {"marked row scrolled into its box", [](Tree& t) { t.row->setViewSize(CRect(0, 30, 100, 50), false); },
         [](Tree& t) { return t.row->draws; }},
        {"marked while hidden, then shown",
         [](Tree& t) {
             t.d->setDirty(true);
             t.hidden->setVisible(true);
         },
         [](Tree& t) { return t.d->draws; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tree t;
        const int drawn = k.draws(t);
        const int before = t.presents();
        {
            std::lock_guard<ViewLock> g(t.frame->viewLock());
            k.mark(t);
        }
        t.frame->update();
        EXPECT_EQ(t.presents(), before + 1);
        EXPECT_EQ(k.draws(t), drawn + 1);
        t.frame->update();
        const uint64_t visits = t.frame->dirtySearchVisits();
        t.frame->update();
        EXPECT_EQ(t.presents(), before + 1);
        EXPECT_EQ(t.frame->dirtySearchVisits(), visits);
    }
}

// OpenGL rounds: a round is wanted once per change, and a mark drawing never
// clears (the row outside its box) does not have every round wanted.
TEST(DirtySearch, RoundsAreWantedOncePerChangeAndLookAtNoViewWhenNothingChanged) {
    Tree t;
    CFrame* frame = t.frame;
    std::lock_guard<ViewLock> g(frame->viewLock());
    frame->takeInvalid();
    const uint64_t visits = frame->dirtySearchVisits();
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(frame->takeInvalid());
    EXPECT_EQ(frame->dirtySearchVisits(), visits);

    t.b->setValue(t.b->getValue() + 0.25f);
    EXPECT_TRUE(frame->takeInvalid());
    EXPECT_FALSE(t.b->isDirty());
    EXPECT_EQ(frame->dirtySearchVisits(), visits + Tree::kVisible);
    EXPECT_FALSE(frame->takeInvalid());

    frame->requestPass();
    EXPECT_TRUE(frame->takeInvalid());
    EXPECT_FALSE(frame->takeInvalid());
}

} // namespace
