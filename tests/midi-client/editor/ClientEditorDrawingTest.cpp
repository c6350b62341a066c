// Drawing passes of the client's open editor on the shipped layout: none while
// nothing changes, a few for one changed value, none while its window cannot
// be seen, and the kept region drawn once it can again.
#include <gtest/gtest.h>

#include <cstdint>

#include "midi-client/plug/PlugParameters.h"
#include "platform/gui/FrameBackend.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"

using namespace midiclient;
using namespace clienteditortest;

namespace {

TEST(Drawing, OnlyWhatChangedAndNothingWhileHidden) {
    EditedClient client;
    client.openHeadless();
    VSTGUI::CFrame* frame = client.editor->getFrame();
    ASSERT_NE(frame, nullptr);
    auto* backend = dynamic_cast<VSTGUI::HeadlessBackend*>(&frame->getBackend());
    ASSERT_NE(backend, nullptr);
    // Idle rounds of 40 ms on the frame's clock, each with the editor's drawing pass.
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 40) {
            client.idle();
            frame->update();
        }
    };
    run(1000);
    const uint64_t settled = frame->drawingPasses();
    EXPECT_GT(settled, 0u);
    run(2000);
    EXPECT_EQ(frame->drawingPasses(), settled) << "nothing changed";

    const float method = client.plain(kRetuningMethod);
    client.setPlain(kRetuningMethod, method == float(kMethodMts) ? 0.0f : float(kMethodMts));
    run(1000);
    const uint64_t changed = frame->drawingPasses() - settled;
    EXPECT_GE(changed, 1u);
    EXPECT_LE(changed, 3u);

    backend->viewable = false;
    const uint64_t hidden = frame->drawingPasses();
    client.setPlain(kRetuningMethod, method);
    run(1000);
    EXPECT_EQ(frame->drawingPasses(), hidden) << "a window that cannot be seen is not drawn";

    backend->viewable = true;
    run(200);
    EXPECT_GT(frame->drawingPasses(), hidden) << "shown again, the kept region is drawn";
}

} // namespace
