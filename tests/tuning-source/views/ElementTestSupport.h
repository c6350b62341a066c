// A headless frame and an engine for building the tuning source's elements: the
// element context as an editor would fill it, views kept by the frame.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Editor/LayoutAttributes.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/CTTText.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editor/elements/ChildViews.h"
#include "tuning-source/editor/elements/ElementFactory.h"
#include "tuning-source/engine/Plug.h"

namespace elementtest {

// Protected settings of a value text, read through a member pointer.
struct TextPeek : CTTText {
    using CTTText::coarseSpeed;
    using CTTText::fineSpeed;
    using CTTText::splitNumber;
};
inline double coarseSpeed(CTTText* t) { return t->*(&TextPeek::coarseSpeed); }
inline double fineSpeed(CTTText* t) { return t->*(&TextPeek::fineSpeed); }
inline bool splitNumber(CTTText* t) { return t->*(&TextPeek::splitNumber); }

// Attribute list from name/value pairs, as the layout parser keeps it.
class Attributes {
public:
    Attributes(std::initializer_list<std::pair<std::string, std::string>> pairs = {}) {
        for (const auto& [k, v] : pairs) {
            texts.push_back(k);
            texts.push_back(v);
        }
        for (const std::string& t : texts) pointers.push_back(t.c_str());
        pointers.push_back(nullptr);
    }
    XmlAttributes get() const { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

// One editor's build: a frame that owns what is built, the record of kept
// views, label widths and harmonics.
class Build {
public:
    explicit Build(zirade::EngineFace* engine)
        : frame(std::make_unique<VSTGUI::CFrame>(VSTGUI::CRect(0, 0, 1400, 900), nullptr, nullptr)),
          hold(frame->viewLock()) {
        context.engine = engine;
        context.views = &views;
        context.labelWidths = &widths;
        context.harmonics = &harmonics;
    }
    // The lock lives in the frame: released before the frame goes.
    ~Build() {
        hold.unlock();
        frame.reset();
    }

    // Builds one element at a rectangle; the frame keeps it.
    VSTGUI::CView* element(const char* name, const Attributes& attrs = {}, int tag = 7,
                           VSTGUI::CRect rect = VSTGUI::CRect(10, 10, 410, 210)) {
        VSTGUI::CView* v = zirade::buildElement(context, name, rect, nullptr, tag, frame.get(), attrs.get());
        if (v) frame->addView(v);
        return v;
    }

    std::unique_ptr<VSTGUI::CFrame> frame;
    // Held as the layout builder holds it while building.
    std::unique_lock<VSTGUI::ViewLock> hold;
    zirade::ChildViews views;
    zirade::LabelWidths widths;
    std::vector<zirade::Harmonic> harmonics;
    zirade::ElementContext context;
};

// The preference for the test's span, restored afterwards.
class TuningAdjust {
public:
    explicit TuningAdjust(const char* value) {
        auto& prefs = QuexGlobalPreferences::instance();
        if (auto old = prefs.getString("Default Tuning Adjust")) saved = *old;
        prefs.setString("Default Tuning Adjust", value);
    }
    ~TuningAdjust() { QuexGlobalPreferences::instance().setString("Default Tuning Adjust", saved.c_str()); }

private:
    std::string saved = "Normal";
};

} // namespace elementtest
