// The probe's editor without a window: its Steps menu shows the entry of the
// parameter's value, and choosing an entry sets that value.
#include <gtest/gtest.h>

#include "platform/gui/COptionMenu.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/Clock.h"
#include "platform/gui/CViewContainer.h"
#include "tests/probe/ProbeEditor.h"
#include "tests/probe/ProbePlug.h"

using namespace VSTGUI;

namespace {

COptionMenu* menuWithTag(const CViewContainer* box, long tag) {
    for (CView* v : box->getChildren()) {
        if (auto* menu = dynamic_cast<COptionMenu*>(v); menu && menu->getTag() == tag) return menu;
        if (auto* sub = dynamic_cast<CViewContainer*>(v)) {
            if (COptionMenu* found = menuWithTag(sub, tag)) return found;
        }
    }
    return nullptr;
}

} // namespace

TEST(ProbeEditor, StepsMenuShowsAndSetsEveryStepOfTheParameter) {
    ProbeEditor::install();
    ProbePlug plug(nullptr);
    auto* editor = dynamic_cast<ProbeEditor*>(plug.getEditor());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->open(nullptr));
    CFrame* frame = editor->getFrameForTools();
    ASSERT_TRUE(frame);
    // Values reach the views at the editor's idle rate: each step moves the clock on.
    ManualClock clock(1000);
    frame->setClock(&clock);
    auto idle = [&] {
        clock.advance(40);
        editor->idle();
    };
    COptionMenu* menu = menuWithTag(frame, ProbePlug::kSteps);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->getNbEntries(), 5);
    const int steps = ProbePlug::kSteps;

    // The host or the processing object moves the parameter: the menu follows.
    for (int step : {0, 1, 2, 3, 4, 1}) {
        plug.setParameter(steps, plug.valueToNormalized(steps, float(step)));
        idle();
        EXPECT_EQ(menu->getCurrent(), step) << "parameter at step " << step;
    }
    // The user picks an entry: the parameter takes its step and the menu keeps it.
    for (int entry : {4, 3, 0, 2}) {
        menu->setValue(float(entry));
        editor->valueChanged(menu);
        EXPECT_EQ(plug.normalizedToValue(steps, plug.getParameter(steps)), float(entry)) << "entry " << entry;
        idle();
        EXPECT_EQ(menu->getCurrent(), entry) << "entry " << entry;
    }
    frame->setClock(nullptr);
    editor->close();
}
