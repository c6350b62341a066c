// The probe's editor without a window: its Steps menu shows the entry of the
// parameter's value, and choosing an entry sets that value; a typed value sets
// its parameter inside one gesture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextEdit.h"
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

CTextEdit* editWithTag(const CViewContainer* box, long tag) {
    for (CView* v : box->getChildren()) {
        if (auto* edit = dynamic_cast<CTextEdit*>(v); edit && edit->getTag() == tag) return edit;
        if (auto* sub = dynamic_cast<CViewContainer*>(v)) {
            if (CTextEdit* found = editWithTag(sub, tag)) return found;
        }
    }
    return nullptr;
}

std::vector<std::string> hostCalls;

intptr_t recordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    if (opcode == audioMasterBeginEdit) hostCalls.push_back("begin " + std::to_string(index));
    if (opcode == audioMasterAutomate) hostCalls.push_back("perform " + std::to_string(index));
    if (opcode == audioMasterEndEdit) hostCalls.push_back("end " + std::to_string(index));
    return 0;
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

TEST(ProbeEditor, TypedCutoffSetsTheParameterInOneGesture) {
    ProbeEditor::install();
    ProbePlug plug(recordingHost);
    auto* editor = dynamic_cast<ProbeEditor*>(plug.getEditor());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->open(nullptr));
    CFrame* frame = editor->getFrameForTools();
    ASSERT_TRUE(frame);
    CTextEdit* edit = editWithTag(frame, ProbePlug::kCutoff);
    ASSERT_TRUE(edit);
    const int cutoff = ProbePlug::kCutoff;
    const std::string gesture = "begin " + std::to_string(cutoff) + ",perform " + std::to_string(cutoff) + ",end " +
                                std::to_string(cutoff) + ",";
    struct Case {
        const char* typed;
        float hz; // what the parameter holds afterwards
        bool edits;
    };
    const Case cases[] = {
        {"2000", 2000.f, true},   {"2.5 kHz", 2500.f, true}, {"440Hz", 440.f, true}, {"99999", 20000.f, true},
        {"1", 20.f, true},        {"abc", 20.f, false},      {"", 20.f, false},      {"nan", 20.f, false},
    };
    for (const Case& c : cases) {
        hostCalls.clear();
        edit->setText(c.typed);
        editor->valueChanged(edit);
        std::string calls;
        for (const std::string& call : hostCalls) calls += call + ",";
        EXPECT_EQ(calls, c.edits ? gesture : "") << c.typed;
        EXPECT_NEAR(plug.normalizedToValue(cutoff, plug.getParameter(cutoff)), c.hz, c.hz * 1e-4f) << c.typed;
        // Text without a number gives way to the parameter's value.
        if (!c.edits) {
            EXPECT_NE(std::string(edit->getText()), std::string(c.typed)) << c.typed;
        }
    }
    editor->close();
}
