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

// Each static menu: its tag, check style and whether it lists preset files.
struct StaticMenu {
    int tag;
    long style;
    // Makes postBuild create a ValuePresetMenu instead of a plain ValueMenu.
    bool presetMenu;
};
// A row's index is also its slot in menus_ and its turn in postBuild. Too many rows fail to
// compile, but a missing one would leave a zeroed row with tag 0, so change kStaticMenuCount
// together with the table.
constexpr std::array<StaticMenu, EditorMenus::kStaticMenuCount> kMenus{{
    {guiTag("kKeyboardMenu"), kOwnChecks, false},
    {guiTag("kKeyboardFileMenu"), kNoChecks, true},
    {guiTag("kAutoMapMenu"), kOwnChecks, false},
    {guiTag("kMacroMenu"), kNoChecks, false},
    {guiTag("kMacroFileMenu"), kNoChecks, true},
    {guiTag("kGUISnapMenu"), kNoChecks, false},
    {guiTag("kScaleListFileMenu"), kNoChecks, false},
    {guiTag("kScaleListMenu"), kNoChecks, false},
    {guiTag("kScaleMenu"), kNoChecks, false},
    {guiTag("kRefScale"), kOwnChecks, false},
    {guiTag("kMacroRandomStepsMenu"), kOwnChecks, false},
    {guiTag("kMacroRandomRegenTriggerMenu"), kOwnChecks, false},
    {guiTag("kMacroSnapMenu"), kNoChecks, false},
    {guiTag("kMacroTransposeResetDriftTrigMenu"), kOwnChecks, false},
    {guiTag("kMacroTransposeDriftScale"), kOwnChecks, false},
    {guiTag("kTableMenu"), kOwnChecks, false},
    {guiTag("kScaleParamsMenu"), kNoChecks, false},
    {guiTag("kGraphTypeMenu"), kOwnChecks, false},
    {guiTag("kGraphMenu"), kOwnChecks, false},
    {guiTag("kMacroPAdjPickup"), kNoChecks, false},
    {guiTag("kCreatorDisplayMenu"), kOwnChecks, false},
    {guiTag("kScaleCreatorParamMenu"), kNoChecks, false},
    {guiTag("kCircleGraphInner"), kCurrentCheck, false},
    {guiTag("kDisplayMenu"), kOwnChecks, false},
    {guiTag("kCommaRatioMenu"), kNoChecks, false},
    {guiTag("kConvertMidiSrcScaleSelectMenu"), kNoChecks, false},
    {guiTag("kConvertMidiDestScaleSelectMenu"), kNoChecks, false},
}};

// Derived from kMenus at compile time, so the tag list can't fall out of step with the rows.
constexpr std::array<int, EditorMenus::kStaticMenuCount> kTags = [] {
    std::array<int, EditorMenus::kStaticMenuCount> tags{};
    for (std::size_t i = 0; i < kMenus.size(); ++i) tags[i] = kMenus[i].tag;
    return tags;
}();

// Entries are appended in list order, so in an empty menu a title's position equals its place in
// the list.
void addEntries(COptionMenu* menu, std::initializer_list<const char*> titles) {
    for (const char* t : titles) addEntry(menu, t);
}

} // namespace

// The reference points to a constant with static storage, so it stays valid for the whole run.
const std::array<int, EditorMenus::kStaticMenuCount>& EditorMenus::staticMenuTags() { return kTags; }

// Finds the slot by a linear search over the tags. The result is null for a tag outside the table,
// after postBuild ran without a frame, and for a row that postBuild hasn't finished yet, so
// callers have to test it.
COptionMenu* EditorMenus::staticMenu(int tag) const {
    for (std::size_t i = 0; i < kTags.size(); ++i)
        if (kTags[i] == tag) return menus_[i];
    return nullptr;
}

// The new menu belongs to nothing yet: the caller has to attach it to a parent menu or add it to
// the frame.
ValueMenu* EditorMenus::newMenu(int tag, long style) const { return new ValueMenu(&ed_, tag, style); }

// Appends three sub-menus to the given menu, each listing 1 to 10 octaves. The caller passes the
// tag of the mapping menu itself, and the next three numbers must be free for the forms.
void EditorMenus::addOctaveSubMenus(COptionMenu* menu, int tag) {
    if (!menu) return;
    // The automatic map keeps its choice marked.
    const bool automatic = tag >= guiTag("kAutoMapMenuChromatic") && tag <= guiTag("kAutoMapMenuBlackSpread");
    // The order here fixes the tags: Restart after gets tag + 1, Divide between tag + 2 and Spread
    // over tag + 3.
    static const char* const kForms[3] = {"Restart after", "Divide between", "Spread over"};
    for (int form = 0; form < 3; ++form) {
        // The style rests on a range test, so the automatic map's tags must stay together in one
        // run of numbers, with no tag of another menu between them.
        ValueMenu* sub = newMenu(tag + 1 + form, automatic ? kOwnChecks : kNoChecks);
        for (int n = 1; n <= 10; ++n) {
            char text[32];
            // Position n - 1 stands for n octaves: position 0 reads 1 Octave, position 1 reads 2
            // Octaves.
            std::snprintf(text, sizeof text, "%i Octave%s", n, n == 1 ? "" : "s");
            addEntry(sub, text);
        }
        addSubMenu(menu, sub, kForms[form]);
    }
}

// Runs once per view build. The old pointers are cleared first and not deleted here, so a null
// frame leaves every lookup empty instead of pointing at menus of an earlier view. Each row is
// then created, hidden, given its fixed entries, added to the frame and stored.
void EditorMenus::postBuild(CFrame* frame) {
    menus_ = {};
    if (!frame) return;
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        const int tag = kMenus[i].tag;
        COptionMenu* menu = kMenus[i].presetMenu
                                ? static_cast<COptionMenu*>(new ValuePresetMenu(&ed_, tag, kMenus[i].style))
                                : newMenu(tag, kMenus[i].style);
        // This one menu enters the frame before it has entries, the others after they are filled.
        // The flag is tested again at the end of the pass so that each menu is added exactly once.
        const bool addedFirst = tag == guiTag("kCircleGraphInner");
        // The menu is only opened as a popup, so it must not show as a control in the frame.
        menu->setVisible(false);
        if (addedFirst) frame->addView(menu);

        // Each mapping sub-menu of tag T: its octave forms at T + 1 .. T + 3.
        auto mappingMenu = [&](int subTag, long style, const char* title, bool continuous) {
            ValueMenu* sub = newMenu(subTag, style);
            // Continuous takes position 0 and moves the octave forms to 1 to 3; without it they
            // sit at 0 to 2. Code that reads a chosen position has to allow for this.
            if (continuous) addEntry(sub, "Continuous");
            addOctaveSubMenus(sub, subTag);
            addSubMenu(menu, sub, title);
        };
        auto scopeMenu = [&](int subTag, const char* title, bool applyWording) {
            ValueMenu* sub = newMenu(subTag, kNoChecks);
            // The two wordings differ in text only: both list global, scale and all in that order,
            // so a position means the same scope in either.
            if (applyWording) addEntries(sub, {"Global macros only", "Scale macros only", "All macros"});
            else addEntries(sub, {"All global macros", "All scale macros", "All macros"});
            addSubMenu(menu, sub, title);
        };
        // Shared by the scale list and the single scale; the sub-menu's tag tells the two apart,
        // as the entries are identical.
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
            // Off takes position 0, so the three mapping sub-menus follow at 1 to 3.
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
            // The inner menu is attached without entries, as its content depends on the scale's
            // MIDI state.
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
            // The list starts at 2, so position p stands for p + 2: position 0 is 2 and position
            // 97 is 99.
            for (int n = 2; n <= 99; ++n) addEntry(range, std::to_string(n));
            addSubMenu(select, range, "All from 1 to");
            ValueMenu* primes = newMenu(guiTag("kGraphMenuHarmonicsShowHarmonicsPrimeRange"), kNoChecks);
            for (int n = 2; n <= 97; ++n) {
                bool prime = true;
                // Trial division up to half of n. For 2 and 3 the loop doesn't run and they count
                // as prime; 4 fails at d = 2.
                for (int d = 2; d <= n / 2 && prime; ++d) prime = n % d != 0;
                // Only primes get an entry, so the position doesn't follow from the number by a
                // fixed offset: 2, 3, 5 and 7 sit at positions 0 to 3.
                if (prime) addEntry(primes, std::to_string(n));
            }
            addSubMenu(select, primes, "All primes from 1 to");
            ValueMenu* each = newMenu(guiTag("kGraphMenuHarmonicsShowHarmonicsSelect"), kOwnChecks);
            // This list starts at 1, unlike the range above, so harmonic n sits at position n - 1.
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
            // The measure's name is read while the view is built, so a later change of measure
            // doesn't alter this title by itself.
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
        // Stored last, so staticMenu can't return a half-filled menu.
        menus_[i] = menu;
    }
}

} // namespace zirade
