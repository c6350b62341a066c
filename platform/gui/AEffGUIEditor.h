// The VST 2.4 editor kit on the GUI layer: an AEffEditor that owns a frame,
// registers with its effect, forwards keys to the frame and runs the frame's
// queued work and redraws in idle. Host main thread.
#pragma once

#include "platform/gui/CFrame.h"
#include "platform/vst2/AEffEditor.h"

class AudioEffect;

namespace VSTGUI {

class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual void doIdleStuff() {}
    virtual long getKnobMode() const;
    // Edit gestures of a parameter, passed to the effect.
    virtual void beginEdit(long index) { (void)index; }
    virtual void endEdit(long index) { (void)index; }
    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

} // namespace VSTGUI

class AEffGUIEditor : public AEffEditor, public VSTGUI::VSTGUIEditorInterface {
public:
    // Registers with the effect as its editor (the effect then owns it).
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    bool open(void* ptr) override;
    void close() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    bool setKnobMode(int32_t val) override;
    void doIdleStuff() override;
    void beginEdit(long index) override;
    void endEdit(long index) override;

protected:
    ERect rect{0, 0, 0, 0};
};
