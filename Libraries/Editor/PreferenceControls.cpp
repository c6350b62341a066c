// QuexEd's preference rows: one labelled row per preference item, its inner
// control chosen by the item's "controltype" and filled from the item's
// definition and stored value. UI thread.
#include <strings.h>

#include <cstdint>

#include <string>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/ParameterLaws.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CControl.h"

using namespace VSTGUI;

namespace {
bool is(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
} // namespace

// Returns null when there are no preferences, i is out of range, the item has no control type, or
// its type is none of the four handled below, so a caller has to test the result.
CView* QuexEd::createPreferenceControl(int i, const CRect& rect, CControlListener* listener, long tag, CFrame* frm,
                                       float colonX) {
    GlobalPreferences* prefs = preferences();
    if (!prefs || i < 0 || i >= prefs->getNumEntries()) return nullptr;
    const auto type = prefs->getControlType(i);
    if (!type) return nullptr;
    const auto name = prefs->getEntryName(i);
    const char* n = name ? name->c_str() : "";
    const TTFont* font = getFont("Montserrat-Bold");
    const float fs2 = float(widgets::standardFontSize);
    // The branches differ only in kind, text and number of steps; a change to the other arguments
    // here reaches all control types.
    auto row = [&](long kind, const char* text, int numSteps) {
        return new nQuexControlText(rect, listener, tag, frm, this, font, n, kind, text, false, 0, numSteps, colonX, -1,
                                    fs2);
    };

    if (is(*type, "textvalue")) {
        const auto unit = prefs->getUnit(i);
        nQuexControlText* r = row(unit && !unit->empty() ? 1 : 0, nullptr, 0);
        auto* t = dynamic_cast<CTTText*>(r->getControl());
        if (!t) return r;
        const float lo = float(prefs->getMinValue(i)), hi = float(prefs->getMaxValue(i));
        const float def = float(prefs->getDefaultValue(i));
        // Data type 0 keeps the control in the item's own units, from lo to hi. Any other type is
        // read as a double and the control gets the law's normalized position instead, so whatever
        // reads the control back has to make the same distinction.
        if (prefs->getDataType(i) == 0) {
            int32_t stored = 0;
            const float value = prefs->getInt(n, stored) ? float(stored) : def;
            t->setMin(lo);
            t->setMax(hi);
            t->setDefaultValue(def);
            t->setValue(value);
            // Whole numbers: a drag over the text's 400 pixels passes every
            // value once, scaled by the item's drag sensitivity.
            const double range = prefs->getMaxValue(i) - prefs->getMinValue(i) + 1;
            // Both ends count: 0 to 127 gives 128 steps. The test keeps the cast to int in range;
            // a wider or inverted range gets no steps.
            if (range >= 1 && range <= double(INT32_MAX))
                t->setSteps(1.0f, int(range), float(prefs->getDragScale(i)));
        } else {
            double stored = 0;
            const float value = prefs->getDouble(n, stored) ? float(stored) : def;
            const int32_t law = prefs->getLaw(i);
            t->setDefaultValue(ParameterLaws::toNormalized(law, lo, hi, def));
            t->setValue(ParameterLaws::toNormalized(law, lo, hi, value));
        }
        t->setDragSpeeds(prefs->getIncrement(i), prefs->getFineIncrement(i));
        return r;
    }
    if (is(*type, "onofftextbutton")) {
        nQuexControlText* r = row(2, nullptr, 0);
        if (auto* c = dynamic_cast<CControl*>(r->getControl())) {
            // The switch is stored as text: "On" in any case sets 1, other text 0.
            const auto stored = prefs->getString(n);
            c->setDefaultValue(float(prefs->getDefaultValue(i)));
            c->setValue(stored && strcasecmp(stored->c_str(), "On") == 0 ? 1.0f : 0.0f);
        }
        return r;
    }
    if (is(*type, "menu") || is(*type, "selector")) {
        const int count = prefs->getNumValues(i);
        const auto stored = prefs->getString(n);
        std::string entries;
        int current = -1;
        for (int k = 0; k < count; ++k) {
            const auto v = prefs->getValueText(i, k);
            // The separator is the two characters backslash and n, not a line break. A value
            // without text still gets its separator, so entries stay in step with k: with the
            // second of three missing, the third is still entry 2.
            if (k) entries += "\\n";
            if (v) entries += *v;
            // The first exact match wins, and case counts here. Without one, current stays -1 and
            // the default, itself an entry index, is used.
            if (current < 0 && v && stored && *v == *stored) current = k;
        }
        const float def = float(prefs->getDefaultValue(i));
        const float index = current >= 0 ? float(current) : def;
        const bool menu = is(*type, "menu");
        // A menu opens with its current entry under the pointer (style 0x200).
        nQuexControlText* r = row(menu ? 0x2000003 : 12, entries.c_str(), count);
        if (auto* c = dynamic_cast<CControl*>(r->getControl())) {
            // Values are entry indices, so five entries give a maximum of 4. With one entry or
            // none it is 1, not 0 or -1.
            c->setMax(count > 1 ? float(count - 1) : 1.0f);
            c->setDefaultValue(index);
            c->setValue(index);
        }
        return r;
    }
    return nullptr;
}
