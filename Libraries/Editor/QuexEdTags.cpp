// QuexEd: the framework tags, the way values go to and come from controls,
// and the preference items (tags from 50000).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Plugin/DefaultBank.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/ParameterLaws.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Plugin/PlugBaseJSON.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Utils/FileWriter.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/StockControls.h"

using namespace VSTGUI;

namespace {

int tagNamed(const char* name) { return int(TagDictionary::instance().indexOf(name)); }
// The test against -1 keeps a control whose tag is -1 from matching a name whose lookup also gives
// -1.
bool is(int tag, const char* name) {
    const int t = tagNamed(name);
    return t != -1 && t == tag;
}

} // namespace

GlobalPreferences* QuexEd::preferences() const { return &QuexGlobalPreferences::instance(); }

// One fixed file named "Default", without an extension, shared by saveAsDefault and
// resetToDefault. An empty result means there are no preferences to take the folder from, and both
// callers check for it.
std::string QuexEd::defaultStatePath() const {
    GlobalPreferences* prefs = preferences();
    return prefs ? defaultBankFolder(*prefs) + "Default" : std::string();
}

// Takes a control's new value to where it belongs. Named framework tags are tried first, then the
// preference range, and what is left goes to the effect as a parameter. The order matters: a tag
// caught early never reaches the effect through the last branch.
void QuexEd::valueChanged(CControl* control) {
    if (!control) {
        return;
    }
    PlugBase* p = plug();
    if (auto* json = dynamic_cast<PlugBaseJSON*>(effect)) {
        json->setStateChanged(true);
    }
    const int tag = int(control->getTag());
    float value = control->getValue();
    // A tag outside the parameter range gets -1, so its value passes on unconverted and p isn't
    // used for the conversion.
    const int32_t law = p && tag >= 0 && tag < p->getNumParams() ? p->getParameterLaw(tag) : -1;
    if (law == 4) {
        value = p->valueToNormalized(tag, value);
    } else if (law == 5) {
        // The control runs from -1 to 1 while the parameter's real value runs from 0 to 12: 0.5
        // becomes 1.5 * 6 = 9 before it is normalized. showParameterValue does the reverse, 9 / 6
        // - 1 = 0.5.
        value = p->valueToNormalized(tag, (value + 1.0f) * 6.0f);
    }

    if (is(tag, "kGUIMode")) {
        uiMode = int(value);
    } else if (is(tag, "kGUISetup")) {
        const float state = setupShown ? 1.0f : 0.0f;
        // A kick button reporting the value that setup already has is ignored; any other event
        // switches the setup page over.
        if (!(dynamic_cast<CKickButton*>(control) && control->getValue() == state)) {
            setParameter(tag, setupShown ? 0.0f : 1.0f);
        }
    } else if (is(tag, "kGUIAbout")) {
        setParameter(tagNamed("kGUISetup"), 1.0f);
    } else if (is(tag, "kGUIPrefsChange")) {
        processingPreferencesChanged();
    } else if (is(tag, "kGUIUndo") || is(tag, "kGUIRedo")) {
        // A zero value, such as a button going back up, does no undo or redo, but the buttons are
        // still brought up to date below.
        if (value != 0.0f && p) {
            if (is(tag, "kGUIUndo")) {
                p->undoParameters();
            } else {
                p->redoParameters();
            }
        }
        updateUndoRedoButtons();
    } else if (is(tag, "kGUIResize")) {
        freeResize();
    } else if (is(tag, "kGUIResizeY")) {
        // The value is a step added to the height so far, not a new height; the layout itself is
        // done later.
        freeHeight += int(value);
        relayoutPending = true;
    } else if (is(tag, "kGUIPresetMenu")) {
        auto* menu = dynamic_cast<CPresetSubMenu*>(control);
        const long n = menu ? menu->getNbEntries() : 0;
        const int index = int(value);
        // Only the main menu has commands at its end. With 15 entries, 4 of them fixed, index 11
        // is load, 12 save, 13 save as default and 14 reset; anything lower is treated as a
        // preset.
        if (menu && menu == presetMenu && index >= n - fixedPresetEntries) {
            switch (index - (n - fixedPresetEntries)) {
            case 0:
            case 1: {
                // A temporary button with value 1 is sent through this same method, so the menu
                // entries take the same path as real load and save buttons.
                COnOffButton button(CRect(), nullptr, tagNamed(index == n - fixedPresetEntries ? "kGUILoad" : "kGUISave"),
                                    nullptr);
                button.setValue(1.0f);
                valueChanged(&button);
                break;
            }
            case 2:
                saveAsDefault();
                break;
            case 3:
                resetToDefault();
                break;
            default:
                break;
            }
        } else if (menu) {
            presetMenuSource = menu;
            chosenPresetIndex = index;
            loadPresetFromMenu();
        }
    } else if (is(tag, "kDefaultPresetFolderMenu")) {
        writeRegistryValue(productPreferenceKey(getProductName()), "PresetFolder",
                           getPresetFolder(getProductName()).c_str());
        presetMenuRebuild = true;
    } else if (is(tag, "kGUISave")) {
        // Only the value 1 opens the dialog, so a button that also reports 0 when let go doesn't
        // open it a second time.
        if (control->getValue() == 1.0f) {
            savePreset(getPresetExtension(), getPresetDescription(), false);
        }
    } else if (is(tag, "kGUILoad")) {
        if (control->getValue() == 1.0f) {
            loadPreset(getPresetExtension(), getPresetDescription(), 0);
        }
    } else if (is(tag, "kGUIDisableTooltips")) {
        VGEditor::setParameter(tag, 0.0f);
        if (GlobalPreferences* prefs = preferences()) {
            prefs->setString("Mouseover Help", "Off"); // saved at once
            // The value cache goes by index, not by name, so the entry has to be looked up before
            // the cached value can follow the stored one.
            for (int i = 0; i < prefs->getNumEntries(); ++i) {
                const auto name = prefs->getEntryName(i);
                if (name && strcasecmp(name->c_str(), "Mouseover Help") == 0) {
                    cachePreferenceValue(i, 0.0f);
                    break;
                }
            }
        }
        tooltipStripShown = false;
        relayoutPending = true;
    } else if (is(tag, "kGUIMIDILearn")) {
        learnMenuChosen(int(control->getValue()));
    } else if (tag >= firstPreferenceTag() && preferences() &&
               tag < firstPreferenceTag() + preferences()->getNumEntries()) {
        preferenceChanged(control);
    } else if (effect) {
        // The automated call also tells the host, so it can record the movement.
        effect->setParameterAutomated(tag, value);
    }
}

void QuexEd::saveAsDefault() {
    if (!effect) {
        return;
    }
    void* data = nullptr;
    // Asks for the whole bank rather than a single program; resetToDefault puts it back with the
    // same choice.
    const int32_t size = effect->getChunk(&data, false);
    const std::string path = defaultStatePath();
    // Replaced whole or not at all, as a preset is.
    if (size <= 0 || !data || path.empty()) {
        queueFileAccessAlert(path.empty() ? std::string("Default") : path, true);
    } else {
        writeFileWithAlert(path, data, std::size_t(size));
    }
}

void QuexEd::resetToDefault() {
    const std::string path = defaultStatePath();
    // Tested before readPresetFile so that a default never saved gets its own message instead of a
    // general open error.
    if (path.empty() || !fileExists(path.c_str())) {
        // Nothing was saved as the default: the musician is told, nothing changes.
        Alerts::instance().add(brandName() + " : File Access Error",
                               "Failed to read from file " + (path.empty() ? std::string("Default") : path) +
                                   "\nNo default has been saved\nYour data has not been loaded");
        return;
    }
    restoringState = true;
    std::vector<char> bytes;
    // Any other failure (a folder, a short read) alerts there.
    if (readPresetFile(path, bytes) && effect && putWholeState(bytes, false, "file " + path)) {
        // A local array because setProgramName takes a pointer to non-const characters.
        char name[] = "Default";
        effect->setProgramName(name);
        presetLoaded();
    }
    restoringState = false; // on every path
}

// The way back from valueChanged: a normalized value from the effect is turned into what the
// control shows, then handed to the base editor. The factors for laws 4 and 5 must stay the
// inverse of those in valueChanged, or a control would jump when its own value returns.
void QuexEd::showParameterValue(int32_t tag, float value) {
    PlugBase* p = plug();
    if (auto* json = dynamic_cast<PlugBaseJSON*>(effect)) {
        json->setStateChanged(true);
    }
    const int32_t law = p && tag >= 0 && tag < p->getNumParams() ? p->getParameterLaw(tag) : -1;
    if (law == 4) {
        value = p->normalizedToValue(tag, value);
    } else if (law == 5) {
        value = p->normalizedToValue(tag, value) / 6.0f - 1.0f;
    } else if (law == 7) {
        value = p->normalizedToValue(tag, value) / 12.0f - 1.0f;
    }
    if (is(tag, "kGUISetup")) {
        // The setup page opens and closes here, also when valueChanged asked for it through
        // setParameter; the relayout happens later.
        setupShown = value != 0.0f;
        relayoutPending = true;
    }
    VGEditor::setParameter(tag, value);
    if (tag < 300) {
        updateUndoRedoButtons();
    }
}

// Gives a preference in the form its control uses: whole numbers as they are, real numbers
// normalized by the entry's law, lists as the position of the stored text. preferenceChanged
// undoes each of these, so the two must change together. Tags outside the preference range go to
// the effect.
float QuexEd::getParameter(int32_t tag) {
    GlobalPreferences* prefs = preferences();
    const int i = tag - firstPreferenceTag();
    if (!prefs || i < 0 || i >= prefs->getNumEntries()) {
        return effect ? effect->getParameter(tag) : 0.0f;
    }
    const auto name = prefs->getEntryName(i);
    const char* n = name ? name->c_str() : "";
    switch (prefs->getDataType(i)) {
    case 0: {
        int32_t v = 0;
        return prefs->getInt(n, v) ? float(v) : 0.0f;
    }
    case 1: {
        double v = 0;
        if (!prefs->getDouble(n, v)) {
            return 0.0f;
        }
        return ParameterLaws::toNormalized(prefs->getLaw(i), float(prefs->getMinValue(i)),
                                           float(prefs->getMaxValue(i)), float(v));
    }
    case 2: {
        const auto text = prefs->getString(n);
        // A stored text that isn't among the entry's values gives 0, the same as the first choice.
        for (int k = 0; text && k < prefs->getNumValues(i); ++k) {
            if (prefs->getValueText(i, k) == *text) {
                return float(k);
            }
        }
        return 0.0f;
    }
    default:
        return effect ? effect->getParameter(tag) : 0.0f;
    }
}

// Writes at most the caller's capacity. A preference without a stored value shows "-", and an
// entry of an unknown type gives an empty text.
void QuexEd::getParameterDisplay(int32_t tag, char* out, size_t capacity, int option, int precision) {
    if (!out || capacity == 0) {
        return;
    }
    // Every text is made in a buffer of the processing object's text size and
    // then cut to the caller's capacity.
    char text[PlugBase::kParameterTextSize] = {};
    // The destructor does the copying, so each return below delivers its text without a call of
    // its own. It must be declared after the buffer it reads from.
    struct Cut {
        char* out;
        size_t capacity;
        const char* text;
        ~Cut() { copyTextCut(out, capacity, text); }
    } cut{out, capacity, text};
    GlobalPreferences* prefs = preferences();
    const int i = tag - firstPreferenceTag();
    if (!prefs || i < 0 || i >= prefs->getNumEntries()) {
        if (PlugBase* p = plug()) {
            // This call is given no size, which is why the buffer has to be as large as the
            // processing object expects.
            p->getParameterDisplayText(tag, text, option != 0, precision);
        } else {
            VGEditor::getParameterDisplay(tag, text, sizeof text, option, precision);
        }
        return;
    }
    const auto name = prefs->getEntryName(i);
    const char* n = name ? name->c_str() : "";
    const auto unit = prefs->getUnit(i);
    const bool withUnit = unit && !unit->empty();
    const std::size_t size = PlugBase::kParameterTextSize;
    switch (prefs->getDataType(i)) {
    case 0: {
        int32_t v = 0;
        if (!prefs->getInt(n, v)) {
            std::snprintf(text, size, "-");
        } else if (withUnit) {
            std::snprintf(text, size, "%d %s", int(v), unit->c_str());
        } else {
            std::snprintf(text, size, "%d", int(v));
        }
        break;
    }
    case 1: {
        double v = 0;
        // A negative precision means the entry's own number of digits.
        const int digits = precision < 0 ? int(prefs->getPrecision(i)) : precision;
        if (!prefs->getDouble(n, v)) {
            std::snprintf(text, size, "-");
        } else if (withUnit) {
            std::snprintf(text, size, "%.*f %s", digits, v, unit->c_str());
        } else {
            std::snprintf(text, size, "%.*f", digits, v);
        }
        break;
    }
    case 2: {
        const auto s = prefs->getString(n);
        std::snprintf(text, size, "%s", s ? s->c_str() : "-");
        break;
    }
    default:
        break;
    }
}

// Typed text is read as a number in real units. For a parameter it is normalized and sent to the
// effect; for a preference it is held within the entry's range, stored and cached.
void QuexEd::setParameterText(int32_t tag, const char* text, int) {
    if (!text) {
        return;
    }
    GlobalPreferences* prefs = preferences();
    const int i = tag - firstPreferenceTag();
    const double number = parseNumber(text);
    if (!prefs || i < 0 || i >= prefs->getNumEntries()) {
        if (PlugBase* p = plug()) {
            p->setParameterAutomated(tag, p->valueToNormalized(tag, float(number)));
        }
        return;
    }
    const auto name = prefs->getEntryName(i);
    const char* n = name ? name->c_str() : "";
    const double lo = prefs->getMinValue(i), hi = prefs->getMaxValue(i);
    // In a range of 0 to 10, a typed 25 becomes 10 and -3 becomes 0. Infinity or not-a-number
    // becomes the lower bound, so the conversion to an integer below never sees one.
    const double clamped = std::isfinite(number) ? std::fmin(std::fmax(number, lo), hi) : lo;
    switch (prefs->getDataType(i)) {
    case 0:
        prefs->setInt(n, int32_t(clamped));
        cachePreferenceValue(i, float(int32_t(clamped)));
        break;
    case 1:
        prefs->setDouble(n, clamped);
        // The cache holds what a control would report, so a real number is normalized first, while
        // the integer case above stores the number itself.
        cachePreferenceValue(i, ParameterLaws::toNormalized(prefs->getLaw(i), float(lo), float(hi), float(clamped)));
        break;
    default:
        break; // lists take no typed text
    }
}

// Stores a control's value as a preference, turning it back from the form getParameter gives: a
// normalized value becomes a real one, a list position becomes its text.
void QuexEd::preferenceChanged(CControl* control) {
    GlobalPreferences* prefs = preferences();
    const int i = control ? int(control->getTag()) - firstPreferenceTag() : -1;
    if (!prefs || i < 0 || i >= prefs->getNumEntries()) {
        return;
    }
    const float v = control->getValue();
    const auto name = prefs->getEntryName(i);
    const char* n = name ? name->c_str() : "";
    switch (prefs->getDataType(i)) {
    case 0:
        prefs->setInt(n, int32_t(v));
        break;
    case 1:
        prefs->setDouble(n, ParameterLaws::toValue(prefs->getLaw(i), float(prefs->getMinValue(i)),
                                                   float(prefs->getMaxValue(i)), v));
        break;
    case 2:
        // A position without a text writes nothing to the preferences.
        if (const auto t = prefs->getValueText(i, int(v))) {
            prefs->setString(n, t->c_str());
        }
        break;
    default:
        break;
    }
    cachePreferenceValue(i, v);
}

// Until applyPreferences has made the arrays, the size test drops the value without a word.
void QuexEd::cachePreferenceValue(int index, float value) {
    if (index < 0 || std::size_t(index) >= prefValueCache.size()) {
        return;
    }
    // Value first, dirty bit second: the release on the bit means that a reader who takes it with
    // acquire also sees the value. Index 70 sets bit 6 of word 1.
    prefValueCache[std::size_t(index)].store(value, std::memory_order_relaxed);
    prefValueDirty[std::size_t(index) / 64].fetch_or(uint64_t(1) << (index % 64), std::memory_order_release);
}

// Reads the stored preferences into the editor's own settings. Texts are compared without regard
// to case, and a switch that is missing counts as off.
void QuexEd::applyPreferences() {
    GlobalPreferences* prefs = preferences();
    if (!prefs) {
        return;
    }
    const int n = prefs->getNumEntries();
    // Made only once, as cachePreferenceValue needs them to stay in place. Atomics can't be copied
    // or moved, so the vectors are built at full size instead of being grown.
    if (prefValueCache.empty() && n > 0) {
        prefValueCache = std::vector<std::atomic<float>>(std::size_t(n));
        // One bit per entry, rounded up to whole words: 64 entries need 1 word, 65 need 2.
        prefValueDirty = std::vector<std::atomic<uint64_t>>(std::size_t(n + 63) / 64);
    }
    auto text = [&](const char* name) { return prefs->getString(name); };
    const auto proTools = text("ProTools Opt/Shift");
    widgets::setProToolsModifiers(proTools && strcasecmp(proTools->c_str(), "On") == 0);
    const auto wheel = text("MouseWheel Sensitivity");
    float sensitivity = 1.0f;
    if (wheel) {
        // A missing entry keeps 1, but a stored text other than "Broad" or "Med" gives 0.1.
        sensitivity = strcasecmp(wheel->c_str(), "Broad") == 0 ? 4.0f
                      : strcasecmp(wheel->c_str(), "Med") == 0 ? 1.0f
                                                               : 0.1f;
    }
    // The update flag goes up only on a real change, so applying the same preferences again asks
    // for no new work; the mouse hiding below does the same.
    if (sensitivity != wheelSensitivity) {
        wheelSensitivity = sensitivity;
        wheelUpdate = true;
    }
    const auto hide = text("Hide Mouse");
    const bool hideNow = hide && strcasecmp(hide->c_str(), "On") == 0;
    if (hideNow != hideMouse) {
        hideMouse = hideNow;
        hideMouseUpdate = true;
    }
    const auto sliders = text("Slider Tooltips");
    sliderTooltips = sliders && strcasecmp(sliders->c_str(), "On") == 0;
    const auto help = text("Mouseover Help");
    tooltipStripShown = help && strcasecmp(help->c_str(), "On") == 0;
}

float QuexEd::getPreferencePageHeight(int page) {
    GlobalPreferences* prefs = preferences();
    // Each entry on the page takes a row of 22: five entries make 110.
    return prefs ? 22.0f * float(prefs->countOnPage(page)) : 0.0f;
}
