// The VST3 view around a processing object's editor, embedded in an X11 window of the host.
#pragma once

#include <cstdint>

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstplugview.h"

// Declared by name, since this header needs no more than pointers to them.
class AEffEditor;
class VST3Wrap;

// One object serves as view, parameter finder, scale receiver and timer handler, so the host
// reaches the other interfaces through queryInterface on the view.
class VST3WrapEditorView : public Steinberg::Vst::EditorView,
                           public Steinberg::Vst::IParameterFinder,
                           public Steinberg::IPlugViewContentScaleSupport,
                           public Steinberg::Linux::ITimerHandler {
public:
    // In milliseconds, so the host is asked for about 100 ticks a second.
    static constexpr Steinberg::Linux::TimerInterval kIdleMs = 10;

    // Both pointers are used without being owned, and they must outlive the view.
    VST3WrapEditorView(VST3Wrap* controller, AEffEditor* editor);
    ~VST3WrapEditorView() override;

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        // Reports the key as not handled, so the host may use it itself.
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;

    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;
    Steinberg::tresult PLUGIN_API findParameter(Steinberg::int32 xPos, Steinberg::int32 yPos,
                                                Steinberg::Vst::ParamID& resultTag) override;
    // Run-loop timer on the UI thread: editor idle and queued host calls.
    void PLUGIN_API onTimer() override;

    // Asks the host to fit its window to the editor.
    void frameChanged(int32_t reason);
    // Stays at 1 until the host calls setContentScaleFactor.
    float getContentScale() const { return contentScale; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Each base declares its own addRef and release; this sends them all to the single counter in
    // EditorView.
    REFCOUNT_METHODS(Steinberg::Vst::EditorView)

private:
    VST3Wrap* wrap;
    AEffEditor* editor;
    // Holds a counted reference from attached until removed; null when the frame offers no run
    // loop.
    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    float contentScale = 1.f;
};
