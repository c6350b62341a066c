// The MIDI client's editor: the framework editor with the client's parts, to
// which it forwards: the connection status line, the tag dispatch, the
// linked and snapped bend ranges, the typed values, the tooltips, the output
// port selector and the saved settings. Made by the client's processing
// object and owned by it; the constructor opens no window and no MIDI client.
// Threading: UI thread (the idle work under the view lock); the state calls
// on the host's state thread, as the processing object makes them: the flags
// they share with the UI thread (links, hexadecimal device ID) are atomics.
#pragma once

#include <atomic>
#include <memory>

#include "Libraries/Editor/QuexEd.h"
#include "midi-client/editor/BendLinks.h"
#include "midi-client/editor/ConnectionStatus.h"
#include "midi-client/editor/PanicMenu.h"
#include "midi-client/editor/PortSelector.h"
#include "midi-client/plug/ClientEditor.h"

namespace midiclient {

class Plug;

class PlugEd : public QuexEd, public ClientEditor {
public:
    explicit PlugEd(Plug& plug);
    ~PlugEd() override;

    // Makes every later Plug build one of these.
    static void install();
    // The system's output ports for the port menu; tests give their own.
    static PortSelector::PortsMaker portsMaker;

    // ---- window ----
    void close() override;
    // After the layout: the hidden panic menu, once per opening.
    void postBuild() override;
    VSTGUI::CView* createElement(const char* name, const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener,
                                 int tag, VSTGUI::CFrame* frame, const VSTGUI::CPoint& offset,
                                 const VSTGUI::CPoint& handleOffset, XmlAttributes attrs) override;
    void relayout() override;
    void idleHook() override;
    std::string getPresetExtension() const override { return "MIDIClientPreset"; }
    // The framework's preset menu and the client's entries after it.
    void rebuildPresetMenu(CPresetSubMenu* menu) override;
    // How many entries trail the presets, for the framework's preset handling.
    void setTrailingPresetEntries(int count) { fixedPresetEntries = count; }

    // ---- values ----
    void getParameterDisplay(int32_t tag, char* text, size_t capacity, int option, int precision) override;
    void setParameterText(int32_t tag, const char* text, int option = 0) override;
    void showParameterValue(int32_t tag, float value) override;
    void valueChanged(VSTGUI::CControl* control) override;
    void beginEdit(long index) override;
    void endEdit(long index) override;
    long controlModifierClicked(VSTGUI::CControl* control, long buttons) override;
    void showTooltip(int tag, int viewTag) override;
    // The help strip's text of a tag under the current method and voice mode ("" for none).
    const char* tooltipFor(int tag) const;

    // ---- saved settings (ClientEditor) ----
    using QuexEd::loadUISettings;
    using QuexEd::saveUISettings;
    void saveUISettings(JsonNode* root, bool isPreset) override;
    void loadUISettings(const JsonNode* root, bool isPreset) override;

    // ---- output port ----
    std::string getMidiOutPortName() const { return ports_.portName(); }
    bool selectMidiOutPort(const char* name) { return ports_.selectByName(name); }

    // Shown once in the help strip when the MIDI system cannot start.
    static constexpr const char* kNoMidiSystemText = "No MIDI system (ALSA sequencer): the output goes to HOST only.";

    // ---- status line: forced, or when the library's state changed ----
    void updateConnectionStatus(bool force = false);

    // ---- parts, for the tag dispatch and tests ----
    Plug& clientPlug() const { return plug_; }
    BendLinks& links() { return links_; }
    PortSelector& ports() { return ports_; }
    ConnectionStatus& status() { return status_; }
    PanicMenu& panic() { return panic_; }
    bool deviceIdHex() const { return deviceIdHex_; }
    void setDeviceIdHex(bool on);
    const JsonNode* uiSettings() const { return uiSettings_; }
    // The window was laid out once since it opened.
    bool isBuilt() const { return built_; }
    // The framework's dispatch, for tags the client leaves to it.
    void frameworkValueChanged(VSTGUI::CControl* control) { QuexEd::valueChanged(control); }
    // The plain value of a parameter as the processing object holds it.
    int plainOf(int32_t tag) const;

private:
    Plug& plug_;
    JsonNode* uiSettings_ = nullptr;
    BendLinks links_;
    ConnectionStatus status_;
    PortSelector ports_;
    PanicMenu panic_;
    std::atomic<bool> deviceIdHex_{false};
    bool built_ = false;
    bool midiSystemToldMissing_ = false;
    bool noticeShown_ = false; // the strip holds a notice, not a control's text
};

} // namespace midiclient
