// The VST3 view around a processing object's editor, embedded in the host's
// X11 window ("X11EmbedWindowID"). Host GUI thread only: every call, the run
// loop's callbacks and the editor's frame messages come on it.
#pragma once

#include <cstdint>
#include <memory>

#include "public.sdk/source/vst/vsteditcontroller.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstplugview.h"

class AEffEditor;
class HostedEditor;
class VST3Wrap;
class HostRunLoop;

class VST3WrapEditorView : public Steinberg::Vst::EditorView,
                           public Steinberg::Vst::IParameterFinder,
                           public Steinberg::IPlugViewContentScaleSupport {
public:
    // The UI tick: queued host calls, then the editor's idle; every
    // HostedEditor::kHiddenIdleMs while the editor's window is known hidden.
    static constexpr int kIdleMs = 10;

    VST3WrapEditorView(VST3Wrap* controller, AEffEditor* editor);
    ~VST3WrapEditorView() override;

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float distance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16, Steinberg::int16, Steinberg::int16) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect*) override { return Steinberg::kResultFalse; }

    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;
    Steinberg::tresult PLUGIN_API findParameter(Steinberg::int32 xPos, Steinberg::int32 yPos,
                                                Steinberg::Vst::ParamID& resultTag) override;

    // Message 1 of the editor's frame: asks the host to fit its window to the
    // editor (times its zoom, except in hosts whose name starts "Ableton").
    // A size the host already took is not asked for again.
    void frameChanged(int32_t reason);
    float getContentScale() const { return contentScale; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(Steinberg::Vst::EditorView)

private:
    class FrameLink;
    void uiTick();
    // Moves the tick to the editor's idle period when that changed.
    void paceTick();

    VST3Wrap* wrap;
    AEffEditor* editor;
    HostedEditor* hosted; // the same editor when it offers more than the kit
    std::unique_ptr<FrameLink> link;
    std::unique_ptr<HostRunLoop> loop;
    int tickId = 0;
    int tickMs = kIdleMs;
    float contentScale = 1.f;
    // The last size asked of the host while attached; empty when none.
    Steinberg::ViewRect lastRequest{0, 0, 0, 0};
};
