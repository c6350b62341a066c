// What the engine asks of its editor: the closed flag, the settings that
// decide graph updates and note labels, and the editor's part of the
// preferences and of the state. Called on the thread named with each call.
#pragma once

#include <memory>
#include <string>

struct JsonNode;

namespace zirade {

class EngineEditor {
public:
    virtual ~EngineEditor() = default;
    // True once the editor window was closed (any thread).
    virtual bool isClosed() const = 0;
    // The shown page; 2 is the graph page (edit-log worker).
    virtual int uiPage() const = 0;
    // Asks for a graph recomputation when the graph is shown next (edit-log worker).
    virtual void setGraphStale() = 0;
    // The octave number of key 0 in note labels (any thread).
    virtual int octaveOffset() const = 0;
    // "valueDisplay" (0 ratios, 1 interval sizes) and "intervalDisplay" (any thread).
    virtual int valueDisplay() const { return 0; }
    virtual int intervalDisplay() const { return 0; }
    // The macro page's selection (edit-log worker), besides selectedMacro below:
    // the row last selected in the global and in the scale list, and whether
    // the page shows the active scale's macros rather than the global ones.
    virtual int selectedGlobalMacro() const { return 0; }
    virtual int selectedScaleMacro() const { return 0; }
    virtual bool showsScaleMacros() const { return false; }

    // ---- what the value texts read (the thread asking for a text) ----
    // A harmonic under the pointer on the graph page; step -1: none.
    struct HoveredHarmonic {
        int index = 0;
        int step = -1;
        double num = 1.0;
        double den = 1.0;
        bool negative = false;
    };
    virtual int uiGraphDisplay() const { return 0; }
    virtual int uiCreatorDisplay() const { return 0; }
    virtual int midiConvertSrcScale() const { return -1; }
    virtual int midiConvertDestScale() const { return -1; }
    virtual bool macroAdjustmentDisplayDifference() const { return false; }
    // Combined macro index (from 146 the active scale's list); -1 none. Also the
    // edit log's selected row (the index within its list; edit-log worker).
    virtual int selectedMacro() const { return -1; }
    virtual int macroListSelectedRow() const { return -1; }
    // The step and discrete lists' rows as destination indices of the selected macro.
    virtual int stepListSelectedRow() const { return -1; }
    virtual int discreteListSelectedRow() const { return -1; }
    virtual int discreteListActiveRow() const { return -1; }
    // tableTag: the macro's or the setup page's prime table.
    virtual int primeTableSelectedRow(int /*tableTag*/) const { return -1; }
    virtual int graphTooltipStep(bool /*reference*/) const { return -1; }
    virtual HoveredHarmonic hoveredHarmonic() const { return {}; }
    // The tuning table: row count (0 without a table), selected row (-1 none)
    // and the step number the selected row shows (-1 none).
    virtual int tuningTableRowCount() const { return 0; }
    virtual int tuningTableSelectedRow() const { return -1; }
    virtual int tuningTableSelectedStep() const { return -1; }

    // ---- what parameter changes tell (edit-log worker or caller) ----
    // A control's value changed by the engine, normalised (edit-log worker).
    virtual void tagValueChanged(int /*tag*/, float /*value*/) {}

    // The editor's own preferences (the thread applying preferences).
    virtual void applyPreferences() = 0;
    // The editor's settings in the state object (the saving or loading thread).
    virtual void saveUISettings(JsonNode* state, bool isPreset) = 0;
    virtual void loadUISettings(const JsonNode* state, bool isPreset) = 0;
    // MIDI learn state, read on the audio thread without a lock: 1 learn a
    // scale-select source, 2 its increment message, 3 its decrement message.
    virtual int scaleSelectLearnMode() const { return 0; }
    // The grid port name the editor shows for a port type (0 in, 1 out, 2
    // MIDI out); any thread.
    virtual std::string gridPortName(int /*type*/) const { return {}; }
    // Hands a select-by-name to the editor's idle (any thread); true when taken.
    virtual bool requestGridPortByName(int /*type*/, const std::string& /*name*/) { return false; }
    // Asks the editor's idle to re-select the three grid ports from the preferences.
    virtual void requestReopenGridPorts() {}
};

} // namespace zirade
