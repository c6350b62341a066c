// The client's window on a headless frame: the processing object makes its
// editor, the layout builds, the method menu maps its entries, the tooltip
// strip follows the pointer's tag, and the pages show per method, voice mode,
// MPE receive, message format and bank.
#include <set>
#include <string>

#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/ResizeGrips.h"
#include "Libraries/Widgets/MidiPortSelectMenu.h"
#include "Libraries/Widgets/nToolTips.h"
#include "midi-client/editor/PortSlot.h"
#include "midi-client/plug/GuiTags.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"

using namespace midiclient;
using namespace clienteditortest;

namespace {

// The window goes through open, close and open again on one processing object, because a host may
// close and reopen the editor while the plug-in lives on.
TEST(Life, TheProcessingObjectMakesItsEditorAndTheWindowBuilds) {
    EditedClient client;
    ASSERT_NE(client.editor, nullptr);
    // Both sides are compared as the AEffEditor base, so the editor a host would get is the same
    // object that the fixture found through clientEditor().
    EXPECT_EQ(client.plug->getEditor(), static_cast<AEffEditor*>(client.editor));
    client.openHeadless();
    ASSERT_NE(client.editor->getFrame(), nullptr);
    EXPECT_TRUE(client.editor->isBuilt());
    VSTGUI::CRect frameSize;
    client.editor->getFrame()->getViewSize(frameSize);
    // The layout's size at zoom 1. The zoom tests scale these same numbers: 682 x 1.5 gives 1023.
    EXPECT_EQ(frameSize.getWidth(), 682);
    EXPECT_EQ(frameSize.getHeight(), 365);
    ASSERT_NE(client.editor->status().line(), nullptr);
    // The fixture's default library path lies under /nonexistent, so no library loads and the
    // status line has to say that nothing is connected.
    EXPECT_STREQ(client.editor->status().line()->getTipText(), "DISCONNECTED");
    ASSERT_NE(client.editor->ports().sysexSlot(), nullptr);
    ASSERT_NE(client.editor->ports().waldorfSlot(), nullptr);
    // The menu keeps its separator and its last method.
    VSTGUI::COptionMenu* method = menuOf(*client.editor, kRetuningMethod);
    ASSERT_NE(method, nullptr);
    // Five methods, 0 to 4, plus the separator at entry 3 make six entries, which puts the last
    // method, 4, at entry 5.
    ASSERT_EQ(method->getNbEntries(), 6);
    EXPECT_STREQ(method->getEntry(5), "WALDORF");
    EXPECT_FALSE(method->isEntryEnabled(3));
    // The resize grip carries the client's own resize tag, not a port slot's.
    EXPECT_GE(client.editor->findTag(gui::kGUIResize, -1), 0);
    // The search starts at -1, and handing each found index back moves on to the next control with
    // the tag until a negative index ends the loop. One tag can belong to several controls, so
    // checking the first alone would not be enough.
    for (int i = client.editor->findTag(gui::kGUIMidiOut, -1); i >= 0; i = client.editor->findTag(gui::kGUIMidiOut, i))
        EXPECT_EQ(dynamic_cast<nResizeBox*>(client.editor->getControl(i)), nullptr);
    // Closed and opened again: nothing of the old window is kept.
    client.editor->close();
    // The status line and the slots belong to the window's views, so the editor must drop its
    // pointers on close. A pointer fetched before a close must not be used after it; ask the
    // editor again once the window is reopened.
    EXPECT_EQ(client.editor->status().line(), nullptr);
    EXPECT_EQ(client.editor->ports().sysexSlot(), nullptr);
    client.openHeadless();
    EXPECT_NE(client.editor->status().line(), nullptr);
    // The port menu can be used even before a window is open, and reopening has to put that same
    // menu into the new sysex slot.
    EXPECT_EQ(client.editor->ports().sysexSlot()->attachedControl(),
              static_cast<VSTGUI::CView*>(static_cast<VSTGUI::COptionMenu*>(&client.editor->ports().menu())));
}

// Entry and method numbers agree up to 2. The separator takes entry 3, so later methods sit one
// further down: method 3 is entry 4 and method 4 is entry 5.
TEST(Dispatch, MethodFromAutomationShowsItsEntryPastTheSeparator) {
    EditedClient client;
    client.openHeadless();
    VSTGUI::COptionMenu* method = menuOf(*client.editor, kRetuningMethod);
    ASSERT_NE(method, nullptr);
    struct Row {
        int method;
        int entry;
    };
    // Neighbouring rows differ in method, so a menu that failed to move would keep the previous
    // entry and fail. Returning to method 4 at the end also checks the jump from entry 1 to entry
    // 5.
    for (Row r : {Row{4, 5}, Row{3, 4}, Row{2, 2}, Row{1, 1}, Row{4, 5}}) {
        // The value is normalized and sent through setParameterAutomated, the path of automation
        // rather than of a menu click. The entry is read only after an idle round.
        client.setPlain(kRetuningMethod, float(r.method));
        client.idle();
        EXPECT_EQ(int(method->getValue()), r.entry) << "method " << r.method;
    }
}

TEST(Tooltips, StripShowsTheTextOfTheMethodAndVoiceMode) {
    EditedClient client;
    client.openHeadless();
    nToolTips* strip = client.editor->getToolTipsBar();
    ASSERT_NE(strip, nullptr);
    struct Row {
        int method, voice, tag;
        const char* text;
    };
    const Row rows[] = {
        {0, 0, kNotePriority, "Set the note priority used when multiple keys are pressed."},
        {0, 2, kPBUpRange, "Set this to match the upward pitch bend range of the source of incoming MPE MIDI data."},
        {1, 0, kChanLo, "Set the range of MIDI channels that will respond to the dump."},
        {0, 0, gui::kGUIAbout, ""},
    };
    // Each row sets both method and voice mode, so it doesn't depend on what the row before left
    // behind. No idle runs before the check, so showTooltip itself has to bring the right text.
    // The last row expects an empty text, which shows that a tag without a tip clears the previous
    // one.
    for (const Row& r : rows) {
        client.setPlain(kRetuningMethod, float(r.method));
        client.setPlain(kVoiceMode, float(r.voice));
        client.editor->showTooltip(r.tag, -1);
        EXPECT_STREQ(strip->getTipText(), r.text);
    }
}

// ---------------------------------------------------------------- visibility

struct Scene {
    // Becomes the suffix of the test's name, so GoogleTest needs it to be unique and made of
    // letters, digits or underscores.
    const char* name;
    // Plain parameter values, not normalized ones. In the scenes below, voice 0 is mono, 1 poly
    // and 2 MPE, and bank 0 means that the bank is off.
    int method, voice, mpeReceive, sysexMode, bank;
    // A tag listed in neither set is not checked, so a scene names just the controls that matter
    // to it.
    std::set<int> shown;  // must be visible
    std::set<int> hidden; // must not be
};

class Visibility : public ::testing::TestWithParam<Scene> {};

// Every scene gets a fresh client and sets all five parameters before the idle, so the pages are
// judged on the final combination and nothing carries over from another scene.
TEST_P(Visibility, PagesOfTheScene) {
    const Scene& s = GetParam();
    EditedClient client;
    client.openHeadless();
    client.setPlain(kRetuningMethod, float(s.method));
    client.setPlain(kVoiceMode, float(s.voice));
    client.setPlain(kMPEReceive, float(s.mpeReceive));
    client.setPlain(kSysexMode, float(s.sysexMode));
    client.setPlain(kTuningBankNum, float(s.bank));
    client.idle();
    // A tag counts as visible as soon as one of its controls is shown. A tag expected to be hidden
    // must therefore be hidden on every page that has a control for it.
    const std::set<int> visible = visibleTags(*client.editor);
    for (int tag : s.shown) EXPECT_TRUE(visible.count(tag)) << "tag " << tag << " hidden";
    for (int tag : s.hidden) EXPECT_FALSE(visible.count(tag)) << "tag " << tag << " shown";
}

// Tags on the method pages, for the scenes that show none of them.
const std::set<int> kPageTags = {kVoiceMode, kContinuousRetune, kNotePriority, kGlideTriggerMode, kPBUpRange,
                                 kSysexMode, kAutoSendSysex, kSysexDeviceID1, kVSTDetuneTranspose, kWaldorfModel,
                                 kPBThrottle, kSendDump};

// Some neighbouring scenes differ in one value to pin down one rule. MtsSingleWithoutBank and
// MtsSingleWithBank differ only in the bank, 0 against 3, and that alone brings out
// kSysexRealTime.
INSTANTIATE_TEST_SUITE_P(
    Scenes, Visibility,
    ::testing::Values(
        Scene{"MidiPbMono", 0, 0, 0, 0, 0, {kVoiceMode, kNotePriority, kForceMono, kPBUpRange, kChanLo, kGlideTriggerMode},
              {kCopyChanData, kMPEVoices, kMPEZone, kSysexMode}},
        Scene{"MidiPbPoly", 0, 1, 0, 0, 0, {kNotePriority, kCopyChanData, kChanHi}, {kForceMono, kMPEVoices}},
        // PRIORITY and MPE BEND swap with MPE receive.
        Scene{"MpeWithoutReceive", 0, 2, 0, 0, 0, {kMPEVoices, kNotePriority, kInstPBUpRange, kMPEZone, kMPEReceive},
              {kPBUpRange, kForceMono, kChanLo}},
        Scene{"MpeReceiving", 0, 2, 1, 0, 0, {kMPEVoices, kPBUpRange, kInstPBUpRange},
              {kNotePriority}},
        Scene{"MtsBulk", 1, 0, 0, 0, 0, {gui::kGUIMidiOut, kAutoSendSysex, kSysexMode, kTuningBankNum, kSysexChecksum,
                                         kSysexDeviceID1, kSendDump},
              {kVoiceMode, kSysexRealTime, kSingleLimit, gui::kGUIWaldorfMidiOut}},
        // REALTIME only while BANK is not off.
        Scene{"MtsSingleWithoutBank", 1, 0, 0, 1, 0, {kSingleLimit, kTuningBankNum}, {kSysexRealTime}},
        Scene{"MtsSingleWithBank", 1, 0, 0, 1, 3, {kSingleLimit, kSysexRealTime}, {}},
        Scene{"MtsBulkSingleWithBank", 1, 0, 0, 2, 1, {kSingleLimit, kSysexChecksum, kSysexRealTime}, {}},
        Scene{"MtsScaleOct", 1, 0, 0, 3, 0, {kScaleOctByteFormat, kSysexChecksum}, {kSysexRealTime, kSingleLimit}},
        Scene{"MtsScaleOctExt", 1, 0, 0, 4, 0, {kScaleOctByteFormat, kSysexRealTime, kChanLo}, {kTuningBankNum}},
        Scene{"VstDetune", 2, 0, 0, 0, 0, {kVSTDetuneTranspose}, {kVoiceMode, kSysexMode, kGlideTriggerMode}},
        // Yamaha FB-01: the boxes show only their frames and footers.
        Scene{"Fb01", 3, 0, 0, 0, 0, {kRetuningMethod, kBypass}, kPageTags},
        Scene{"Waldorf", 4, 0, 0, 0, 0, {gui::kGUIWaldorfMidiOut, kWaldorfModel, kTuningProgNum, kSysexDeviceID1},
              {kSysexMode, gui::kGUIMidiOut, kSysexRealTime}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Shift and Control with the left button on the device ID toggles its
// hexadecimal display (the click is taken); other clicks and controls do not.
TEST(TypedValues, DeviceIdShowsInHexAfterItsModifierClick) {
    EditedClient client;
    client.openHeadless();
    // The display runs one below the plain value: 128 shows as 127, or 7F in hexadecimal.
    client.setPlain(kSysexDeviceID1, 128.0f);
    client.idle();
    // These controls are made here and are not part of the window; they differ in their tag, which
    // is what the click handler has to go by.
    CTagUpdate id(kSysexDeviceID1), other(kChanLo);
    struct Row {
        VSTGUI::CControl* control;
        long buttons;
        long taken;
        bool hex;
        const char* text;
    };
    // The combination must match exactly: without Control, or with the Apple key added, the click
    // is refused and the display stays as it was.
    const long toggle = VSTGUI::kLButton | VSTGUI::kShift | VSTGUI::kControl;
    const Row rows[] = {
        {&id, VSTGUI::kLButton | VSTGUI::kShift, 0, false, "127 (ALL)"},
        {&id, toggle, 1, true, "7Fh (ALL)"},
        {&id, toggle | VSTGUI::kApple, 0, true, "7Fh (ALL)"},
        {&other, toggle, 0, true, "7Fh (ALL)"},
        {&id, toggle, 1, false, "127 (ALL)"},
    };
    // The rows share one editor and their order matters. The second turns hexadecimal on, the next
    // two must leave it on, and the last turns it off again.
    for (const Row& r : rows) {
        EXPECT_EQ(client.editor->controlModifierClicked(r.control, r.buttons), r.taken);
        EXPECT_EQ(client.editor->deviceIdHex(), r.hex);
        char text[64] = {};
        client.editor->getParameterDisplay(kSysexDeviceID1, text, sizeof text, 0, -1);
        EXPECT_STREQ(text, r.text);
    }
}

} // namespace
