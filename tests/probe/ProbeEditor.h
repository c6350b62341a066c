// The probe's editor: the framework editor on the probe's "ui" layout, with
// its own element (the preset menu anchor) and texts for its parameters.
// UI thread, except setParameter (any thread).
#pragma once

#include "Libraries/Editor/QuexEd.h"

class ProbePlug;

class ProbeEditor : public QuexEd {
public:
    static constexpr QuexEdConstants kConstants{560, 240, 600, 0.0f, 6};

    explicit ProbeEditor(ProbePlug* plug, const QuexEdConstants& constants = kConstants);

    VSTGUI::CView* createElement(const char* name, const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener,
                                 int tag, VSTGUI::CFrame* frame, const VSTGUI::CPoint& offset,
                                 const VSTGUI::CPoint& handleOffset, XmlAttributes attrs) override;
    void postBuild() override;
    // The probe keeps its presets in its product folder's "Presets/".
    std::string getPresetRootFolder() const override;
    void showParameterValue(int32_t tag, float value) override;
    // A committed value field sets its parameter from the typed number ("2000",
    // "2 kHz"); text without a number puts the parameter's value back.
    void valueChanged(VSTGUI::CControl* control) override;
    // Pushes every parameter's value, as the host does after opening.
    void pushAllParameters();
    VSTGUI::CFrame* getFrameForTools() const { return frame; }

    // Makes the probe create one of these with every processing object.
    static void install();
};
