// The static menus of a view build, in their order of creation, with their
// fixed entries; and the octave sub-menus of the mapping menus.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <cstdio>

#include "platform/gui/CFrame.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/model/TagNumbers.h"

using namespace VSTGUI;

namespace zirade {

namespace {

constexpr std::array<int, EditorMenus::kStaticMenuCount> kTags{
    guiTag("kKeyboardMenu"),
    guiTag("kKeyboardFileMenu"),
    guiTag("kAutoMapMenu"),
    guiTag("kMacroMenu"),
    guiTag("kMacroFileMenu"),
    guiTag("kGUISnapMenu"),
    guiTag("kScaleListFileMenu"),
    guiTag("kScaleListMenu"),
    guiTag("kScaleMenu"),
    guiTag("kRefScale"),
    guiTag("kMacroRandomStepsMenu"),
    guiTag("kMacroRandomRegenTriggerMenu"),
    guiTag("kMacroSnapMenu"),
    guiTag("kMacroTransposeResetDriftTrigMenu"),
    guiTag("kMacroTransposeDriftScale"),
    guiTag("kTableMenu"),
    guiTag("kScaleParamsMenu"),
    guiTag("kGraphTypeMenu"),
    guiTag("kGraphMenu"),
    guiTag("kMacroPAdjPickup"),
    guiTag("kCreatorDisplayMenu"),
    guiTag("kScaleCreatorParamMenu"),
    guiTag("kCircleGraphInner"),
    guiTag("kDisplayMenu"),
    guiTag("kCommaRatioMenu"),
    guiTag("kConvertMidiSrcScaleSelectMenu"),
    guiTag("kConvertMidiDestScaleSelectMenu"),
};

// Check style and whether the menu lists preset files, by position in kTags.
struct MenuKind {
    long style;
    bool presetMenu;
};
constexpr std::array<MenuKind, EditorMenus::kStaticMenuCount> kKinds{{
    {kOwnChecks, false}, {kNoChecks, true},   {kOwnChecks, false}, {kNoChecks, false}, {kNoChecks, true},
    {kNoChecks, false},  {kNoChecks, false},  {kNoChecks, false},  {kNoChecks, false}, {kOwnChecks, false},
    {kOwnChecks, false}, {kOwnChecks, false}, {kNoChecks, false},  {kOwnChecks, false}, {kOwnChecks, false},
    {kOwnChecks, false}, {kNoChecks, false},  {kOwnChecks, false}, {kOwnChecks, false}, {kNoChecks, false},
    {kOwnChecks, false}, {kNoChecks, false},  {kCurrentCheck, false}, {kOwnChecks, false}, {kNoChecks, false},
    {kNoChecks, false},  {kNoChecks, false},
}};

void addEntries(COptionMenu* menu, std::initializer_list<const char*> titles) {
    for (const char* t : titles) addEntry(menu, t);
}

} // namespace

const std::array<int, EditorMenus::kStaticMenuCount>& EditorMenus::staticMenuTags() { return kTags; }

COptionMenu* EditorMenus::staticMenu(int tag) const {
    for (std::size_t i = 0; i < kTags.size(); ++i)
        if (kTags[i] == tag) return menus_[i];
    return nullptr;
}

ValueMenu* EditorMenus::newMenu(int tag, long style) const { return new ValueMenu(&ed_, tag, style); }

void EditorMenus::addOctaveSubMenus(COptionMenu* menu, int tag) {
    if (!menu) return;
    // The automatic map keeps its choice marked.
    const bool automatic = tag >= guiTag("kAutoMapMenuChromatic") && tag <= guiTag("kAutoMapMenuBlackSpread");
    static const char* const kForms[3] = {"Restart after", "Divide between", "Spread over"};
    for (int form = 0; form < 3; ++form) {
        ValueMenu* sub = newMenu(tag + 1 + form, automatic ? kOwnChecks : kNoChecks);
        for (int n = 1; n <= 10; ++n) {
            char text[32];
            std::snprintf(text, sizeof text, "%i Octave%s", n, n == 1 ? "" : "s");
            addEntry(sub, text);
        }
        addSubMenu(menu, sub, kForms[form]);
    }
}

void EditorMenus::postBuild(CFrame* frame) {
    menus_ = {};
    if (!frame) return;
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        const int tag = kTags[i];
        const MenuKind kind = kKinds[i];
        COptionMenu* menu = kind.presetMenu ? static_cast<COptionMenu*>(new ValuePresetMenu(&ed_, tag, kind.style))
                                            : newMenu(tag, kind.style);
        const bool addedFirst = tag == guiTag("kCircleGraphInner");
        menu->setVisible(false);
        if (addedFirst) frame->addView(menu);

        // Each mapping sub-menu of tag T: its octave forms at T + 1 .. T + 3.
        auto mappingMenu = [&](int subTag, long style, const char* title, bool continuous) {
            ValueMenu* sub = newMenu(subTag, style);
            if (continuous) addEntry(sub, "Continuous");
            addOctaveSubMenus(sub, subTag);
            addSubMenu(menu, sub, title);
        };
        auto scopeMenu = [&](int subTag, const char* title, bool applyWording) {
            ValueMenu* sub = newMenu(subTag, kNoChecks);
            if (applyWording) addEntries(sub, {"Global macros only", "Scale macros only", "All macros"});
            else addEntries(sub, {"All global macros", "All scale macros", "All macros"});
            addSubMenu(menu, sub, title);
        };
        auto exportMenu = [&](int subTag, const char* title) {
            ValueMenu* sub = newMenu(subTag, kNoChecks);
            addEntries(sub, {"Tun...", "Scl...", "Scl+Kbm..."});
            addSubMenu(menu, sub, title);
        };

        switch (tag) {
        case guiTag("kKeyboardMenu"):
            mappingMenu(guiTag("kKeyboardMenuMapChromatic"), kNoChecks, "Map chromatically", true);
            mappingMenu(guiTag("kKeyboardMenuMapWhite"), kNoChecks, "Map to white keys", false);
            mappingMenu(guiTag("kKeyboardMenuMapBlack"), kNoChecks, "Map to black keys", false);
            addEntry(menu, "Remove all mappings");
            break;
        case guiTag("kAutoMapMenu"):
            addEntry(menu, "Off");
            mappingMenu(guiTag("kAutoMapMenuChromatic"), kOwnChecks, "Map chromatically", true);
            mappingMenu(guiTag("kAutoMapMenuWhite"), kOwnChecks, "Map to white keys", false);
            mappingMenu(guiTag("kAutoMapMenuBlack"), kOwnChecks, "Map to black keys", false);
            break;
        case guiTag("kMacroMenu"):
            scopeMenu(guiTag("kMacroMenuReset"), "Reset macro values", false);
            scopeMenu(guiTag("kMacroMenuBypass"), "Bypass macros", false);
            scopeMenu(guiTag("kMacroMenuUnbypass"), "Unbypass macros", false);
            scopeMenu(guiTag("kMacroMenuApply"), "Apply to scale and reset", true);
            scopeMenu(guiTag("kMacroMenuApplyCopy"), "Apply to new copy", true);
            scopeMenu(guiTag("kMacroMenuApplyCopyReset"), "Apply to new copy and reset", true);
            break;
        case guiTag("kGUISnapMenu"):
            addEntry(menu, "Snap to ratio");
            break;
        case guiTag("kScaleListFileMenu"):
            addEntries(menu, {"Load folder...", "Save all..."});
            exportMenu(guiTag("kScaleListMenuExport"), "Export all");
            addEntry(menu, "Bulk export all");
            break;
        case guiTag("kScaleListMenu"): {
            ValueMenu* midi = newMenu(guiTag("kScaleListMenuMidi"), kNoChecks);
            addSubMenu(midi, newMenu(guiTag("kScaleListMenuMidiScale"), kOwnChecks), "Active scale select");
            addSubMenu(menu, midi, "MIDI");
            break;
        }
        case guiTag("kScaleMenu"):
            addEntries(menu, {"Load file...", "Save file..."});
            exportMenu(guiTag("kScaleMenuExport"), "Export");
            addEntry(menu, "Bulk export");
            break;
        case guiTag("kMacroSnapMenu"):
            addEntries(menu, {"Copy to setup", "Copy from setup"});
            break;
        case guiTag("kGraphTypeMenu"):
            addEntries(menu, {"Line graph", "Circle graph"});
            break;
        case guiTag("kGraphMenu"): {
            addTitle(menu, "---DISPLAY---");
            ValueMenu* harmonics = newMenu(guiTag("kGraphMenuHarmonics"), kOwnChecks);
            addEntries(harmonics, {"Show harmonics period reduced", "Harmonics follow macro adjustments"});
            ValueMenu* show = newMenu(guiTag("kGraphMenuHarmonicsShow"), kOwnChecks);
            addEntries(show, {"Harmonics (blue)", "Sub-harmonics (red)", "Both"});
            addSubMenu(harmonics, show, "Show harmonic type");
            ValueMenu* select = newMenu(guiTag("kGraphMenuHarmonicsShowHarmonics"), kNoChecks);
            addEntries(select, {"None", "All"});
            ValueMenu* range = newMenu(guiTag("kGraphMenuHarmonicsShowHarmonicsRange"), kNoChecks);
            for (int n = 2; n <= 99; ++n) addEntry(range, std::to_string(n));
            addSubMenu(select, range, "All from 1 to");
            ValueMenu* primes = newMenu(guiTag("kGraphMenuHarmonicsShowHarmonicsPrimeRange"), kNoChecks);
            for (int n = 2; n <= 97; ++n) {
                bool prime = true;
                for (int d = 2; d <= n / 2 && prime; ++d) prime = n % d != 0;
                if (prime) addEntry(primes, std::to_string(n));
            }
            addSubMenu(select, primes, "All primes from 1 to");
            ValueMenu* each = newMenu(guiTag("kGraphMenuHarmonicsShowHarmonicsSelect"), kOwnChecks);
            for (int n = 1; n <= 99; ++n) addEntry(each, std::to_string(n));
            addSubMenu(select, each, "Select individual harmonics");
            addSubMenu(harmonics, select, "Select harmonics to show");
            ValueMenu* steps = newMenu(guiTag("kGraphMenuHarmonicsShowSteps"), kOwnChecks);
            addEntries(steps, {"Playing", "Selected"});
            addSubMenu(harmonics, steps, "Auto-show harmonics for steps");
            addSubMenu(menu, harmonics, "Harmonics");
            break;
        }
        case guiTag("kCreatorDisplayMenu"):
            addEntries(menu, {"Scale parameters", "Tuning table"});
            break;
        case guiTag("kCircleGraphInner"):
            addEntry(menu, "Harmonics");
            addEntry(menu, measureName());
            addEntry(menu, "Reference Scale");
            menu->addSeparator();
            break;
        case guiTag("kDisplayMenu"): {
            addTitle(menu, "---VALUES---");
            addEntry(menu, "Ratio");
            addEntry(menu, measureName());
            ValueMenu* measure = newMenu(guiTag("kIntervalMeasureMenu"), kOwnChecks);
            addEntries(measure, {"Cents", "Commas"});
            addSubMenu(menu, measure, "Interval Measure");
            addTitle(menu, "---GUI---");
            addEntry(menu, "Keyboard only");
            break;
        }
        case guiTag("kCommaRatioMenu"):
            addEntries(menu, {"81/80 (syntonic)", "531441/524288 (pythagorean)", "64/63 (septimal)",
                              "128/125 (diesis)", "Custom..."});
            break;
        default:
            break; // filled by its builder before it opens
        }
        if (!addedFirst) frame->addView(menu);
        menus_[i] = menu;
    }
}

} // namespace zirade
