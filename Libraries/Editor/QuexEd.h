// The framework editor both plug-ins share: a lock-free cache of values
// pushed from any thread and handed to the controls by the idle work, edit
// gestures to the processing object, whole-state undo and redo from state
// snapshots, and the UI settings kept in the plug-in state.
// Threading: setParameter may run on any thread (atomic floats and 64-bit
// dirty words), and so may raising the pending flags. doIdleStuff runs on the
// UI thread in software mode and on the render thread (under the view lock)
// with OpenGL; idle, resizing and everything else run on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Libraries/Editor/VGEditor.h"
#include "Libraries/Widgets/DragButton.h"

struct JsonNode;
class GlobalPreferences;
class PlugBase;
class CPresetSubMenu;
class MIDIMap;
class MouseoverTooltip;
class SliderTooltip;
class LineFader;
class nToolTips;

// The sizes each product's build fixes.
struct QuexEdConstants {
    int width;
    int height;
    int valueCacheSize; // tags cached
    float tooltipStripHeight;
    int numParams;      // parameters pushed at relayout
};
inline constexpr QuexEdConstants kTuningSourceEditor{992, 702, 4500, 48.0f, 300};
inline constexpr QuexEdConstants kMidiClientEditor{682, 365, 600, 0.0f, 38};

// One whole state held for undo or redo.
struct StateSnapshot {
    int presetIndex = -1;
    bool isProgram = false;
    std::string presetFolder;
    std::vector<char> data;
};

class QuexEd : public VGEditor, public iDropDataSource {
public:
    QuexEd(AudioEffect* effect, const QuexEdConstants& constants);
    ~QuexEd() override;

    bool open(void* parent) override;
    void close() override;
    void postBuild() override;
    // Any thread: caches the value for the idle work; markers -1003 and -1002
    // put a whole state back (undo at 0, redo otherwise).
    void setParameter(int32_t index, float value) override;
    // Host timer: alerts, the pending frame resize, and in software mode the
    // idle work.
    void idle() override;
    // The periodic idle work: layout, preset menu, tooltip strip, value and
    // preference caches, the frame's idle. At most 30 runs a second: called
    // by the host's timer in software mode, by every render round with OpenGL.
    void doIdleStuff() override;
    // Sizes and places the fixed views for the zoom and the tooltip strip,
    // then pushes every value to the controls.
    virtual void relayout();
    // relayout, and in software mode a redraw of the whole frame.
    virtual void applyLayout();
    // Clamps the free zoom to the monitor at the host's content scale (100
    // pixels left free) and to 1.
    float fitZoom();
    // The content scale drawn at zoom z: the host's, lowered (not below 1)
    // until the window leaves 100 pixels of the monitor's work area free.
    float fitContentScale(float z) const;
    // fitZoom and fitContentScale, then the frame's scale and zoom and the
    // window size follow; the window is resized at the next idle.
    void fitWindowToMonitor();
    // The host's content scale (both frames), fitted to the monitor.
    void setZoom(float factor) override;
    float getZoom() const override;
    // The strip's mouse-over help: tag at the pointer, by both lookups.
    virtual void showTooltip(int tag, int viewTag) { (void)tag; (void)viewTag; }
    // MIDI learn: the right-click menu on a learnable control and the marks.
    // 1 when the learn menu was shown.
    long controlModifierClicked(VSTGUI::CControl* control, long buttons) override;
    virtual void buildLearnMenu(VSTGUI::COptionMenu* menu, VSTGUI::CControl* control, int tag);
    // Pops the menu up at the pointer; kMouseEventNotHandled without menu or frame.
    virtual VSTGUI::CMouseEventResult popupMenuAtMouse(VSTGUI::COptionMenu* menu);
    virtual void addLearnableControls(int tag);
    virtual void setLearnMark(int on);
    // Marks every learnable control whose tag some controller is mapped to.
    virtual void refreshLearnMarks();
    // The map the learn menu works on (the module's; tests give their own).
    virtual MIDIMap& midiMap() const;
    // An entry of the learn menu was chosen: learn, cancel, relearn or unlearn.
    void learnMenuChosen(int entry);
    // A pending learn ends: the marks go and the map learns nothing.
    void cancelLearn();
    // Arms a learn for a tag the editor completes itself (not a host
    // parameter, which the learn menu keeps to): its controls blink until
    // the map's learn tag is cleared.
    void startEditorLearn(int tag);
    // Idle work: the blink of the learning controls, and the end of a learn.
    void learnIdle(uint64_t nowMs);
    void clearControls() override;
    // Idle work: the mouse-over tooltip of the view under the pointer at p.
    void mouseoverTooltipIdle(const VSTGUI::CPoint& p);
    // The slider tooltip follows the line fader under the pointer; found is the
    // view the mouse-over step found, or null to search again.
    void sliderTooltipIdle(const VSTGUI::CPoint& p, VSTGUI::CView* found);
    // The view at a frame point, looking inside a table's rows.
    VSTGUI::CView* viewForTooltip(const VSTGUI::CPoint& p) const;
    void setSliderTooltipsOn(bool on) { sliderTooltips = on; }
    // The pointer rests longer than this on a view before its tooltip shows.
    static constexpr uint64_t kTooltipRestMs = 1000;
    int getLearningTag() const { return learningTag; }
    int getLearnMenuState() const { return learnMenuState; }
    VSTGUI::COptionMenu* getLearnMenu() const { return learnMenu; }
    const std::vector<VSTGUI::CControl*>& getLearnMarkedControls() const { return learnMarkedControls; }
    // The framework's element names of the layout dialect (compared without
    // case, in this order); builds nothing for a name it does not know.
    VSTGUI::CView* createElement(const char* name, const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener,
                                 int tag, VSTGUI::CFrame* frame, const VSTGUI::CPoint& offset,
                                 const VSTGUI::CPoint& handleOffset, XmlAttributes attrs) override;
    // The index-th name of the vocabulary, or null past its end.
    static const char* elementName(int index);
    // The labelled row of preference item index by its "controltype"; none
    // for an item without one or of an unknown type.
    virtual VSTGUI::CView* createPreferenceControl(int index, const VSTGUI::CRect& rect,
                                                   VSTGUI::CControlListener* listener, long tag, VSTGUI::CFrame* frame,
                                                   float colonX);
    // The about section of the preferences page; the products add their views.
    virtual void getAboutText(VSTGUI::CViewContainer* page, const VSTGUI::CRect& rect) {
        (void)page;
        (void)rect;
    }
    // What a DragButton drags out of the editor; the products fill it.
    void fillDropSource(DragItems& items) override { (void)items; }
    nToolTips* getToolTipsBar() const { return toolTipsBar; }
    // The page of tag kGUISetup that About and Setup open.
    VSTGUI::CView* getSetupPage() const { return setupPage; }
    // The element factory registers the two tooltip panels.
    void setMouseoverTooltip(MouseoverTooltip* t) { mouseoverTooltip = t; }
    void setSliderTooltip(SliderTooltip* t) { sliderTooltip = t; }
    MouseoverTooltip* getMouseoverTooltip() const { return mouseoverTooltip; }
    // Whether the tooltip strip shows: the preference "Mouseover Help" is "On".
    virtual bool tooltipStripWanted() const;
    // A plug-in editor's own work at every idle run.
    virtual void idleHook() {}
    // The frame takes defaultRect's size (an OpenGL frame through its scale)
    // and the host is asked to size its window.
    void resizeFrame() override;
    // The resize grip: the zoom follows the pointer's x.
    void freeResize();
    void beginEdit(long index) override;
    void endEdit(long index) override;

    // Framework tags, values and preference items.
    void valueChanged(VSTGUI::CControl* control) override;
    // Hands a pushed value to every control of the tag (in the control's range).
    virtual void showParameterValue(int32_t tag, float value);
    float getParameter(int32_t tag) override;
    void getParameterDisplay(int32_t tag, char* text, size_t capacity, int option, int precision) override;
    void setParameterText(int32_t tag, const char* text, int option = 0) override;
    virtual void preferenceChanged(VSTGUI::CControl* control);
    virtual void cachePreferenceValue(int index, float value);
    virtual void applyPreferences();
    virtual float getPreferencePageHeight(int page);
    // The preference object (the product's; tests give their own).
    virtual GlobalPreferences* preferences() const;
    virtual int firstPreferenceTag() const { return 50000; }
    // Where "Save as Default" writes and "Reset to Default" reads.
    virtual std::string defaultStatePath() const;
    // kGUIPrefsChange: the tuning source's processing object applies its
    // preferences anew; the base (and the MIDI client) drops it.
    virtual void processingPreferencesChanged() {}
    void saveAsDefault();
    void resetToDefault();
    bool isSetupShown() const { return setupShown; }
    bool isTooltipStripShown() const { return tooltipStripShown; }
    // The pointer rests on a view with mouseover help, timing its tooltip (UI thread).
    bool isHoverHelpPending() const { return hoveredControl != nullptr && hoverStartTime != 0; }
    float getWheelSensitivity() const { return wheelSensitivity; }
    virtual void clearValueCache();
    // Hands every waiting cached value to the controls; answers how many.
    int drainValueCache();
    float cachedValue(int tag) const;

    // Whole-state changes (preset load, reset to default): the current state
    // goes on the undo stack, the new one is put in and marked in the history.
    // A state the plug-in refuses changes nothing and queues an alert; false then.
    bool replaceWholeState(const void* data, int32_t size, bool isProgram = false);
    // A refused undo or redo state is dropped with an alert; the current state stays.
    virtual void undoRedoState(bool isProgram, bool redo);
    virtual void presetLoaded() {}
    virtual void updateUndoRedoButtons();
    std::size_t undoDepth() const { return undoStack.size(); }
    std::size_t redoDepth() const { return redoStack.size(); }

    virtual void saveUISettings(JsonNode* root);
    virtual void loadUISettings(const JsonNode* root);

    void setPresetMenu(CPresetSubMenu* menu) { presetMenu = menu; }
    void setPresetMenuSource(CPresetSubMenu* menu, int index);
    CPresetSubMenu* getPresetMenuSource() const { return presetMenuSource; }
    int getChosenPresetIndex() const { return chosenPresetIndex; }
    const std::string& getCurrentPresetName() const { return currentPresetName; }

    // Presets and preset folders.
    virtual std::string getProductName() const;
    virtual std::string getPresetExtension() const;
    virtual std::string getPresetDescription() const;
    virtual const char* getPresetSubFolder() const { return nullptr; }
    // The user's preset folder (getPresetFolder of the product).
    virtual std::string getPresetRootFolder() const;
    virtual std::string& getPresetDialogFolder();
    virtual void fillFolderMenu(CPresetSubMenu* menu, long tag, const std::vector<std::string>& extensions,
                                const char* subFolder);
    virtual void rebuildPresetMenu(CPresetSubMenu* menu);
    // Loads the entry chosenPresetIndex of presetMenuSource.
    virtual void loadPresetFromMenu();
    virtual bool loadPreset(const std::string& extension, const std::string& description, int flag);
    virtual bool savePreset(const std::string& extension, const std::string& description, bool isPreset);
    // The file's base name becomes the program name when it has the extension.
    void setPresetNameFromFile(const char* path, const std::string& extension);
    bool isPresetMenuRebuildPending() const { return presetMenuRebuild; }
    CPresetSubMenu* getPresetMenu() const { return presetMenu; }
    int getFixedPresetEntries() const { return fixedPresetEntries; }

    bool isClosed() const { return closed; }
    bool isRestoringState() const { return restoringState; }
    bool editGestureIsActive() const { return editGestureActive; }
    const QuexEdConstants& constants() const { return k; }
    float getFreeZoom() const { return zoom; }
    bool isResizePending() const { return resizePending; }
    bool isDrawnByOpenGL() const { return drawnByOpenGL; }
    void requestRelayout() { relayoutPending = true; }
    void notifyPresetNameChanged() { presetNameChanged = true; }
    // The layout height: base height plus the strip while it is shown.
    int layoutHeight() const;
    // The frame's monitor (its work area) in device pixels; empty without one.
    VSTGUI::CRect monitorInPixels() const;
    // Sets the scale the frame draws at (the host is asked for the layout times it).
    void applyContentScale(float scale);
    int getUiMode() const { return uiMode; }
    int getFreeWidth() const { return freeWidth; }
    int getFreeHeight() const { return freeHeight; }
    bool isRelayoutPending() const { return relayoutPending; }

    // True when the store's "SOFTWARE\QuexSound\OpenGL" value "disabled" is
    // exactly "true" (or the software frame is forced for tests).
    static bool openGLSwitchedOff();
    // True when the user asked for OpenGL: the store's "disabled" is exactly
    // "false", or SORVANE_OPENGL_FRAME is set (not "0"). Without either a
    // software rasteriser gets the software frame.
    static bool openGLAskedFor();
    // The frame factory editors install unless OpenGL is switched off.
    static VSTGUI::CFrame* openGLFrameFactory(VGEditor* editor, const VSTGUI::CRect& rect, void* parent, int flag);

protected:
    PlugBase* plug() const;
    bool frameIsOpenGL() const;
    bool takeSnapshot(StateSnapshot& out, bool isProgram);
    // Reads a whole preset file; false (with the alert queued) when it cannot
    // be opened or is read short.
    bool readPresetFile(const std::string& path, std::vector<char>& bytes);
    // Puts bytes in as a whole-state change marked in the history; false
    // (nothing changed, the alert queued) when the plug-in refuses them.
    // source names where they came from in the alert.
    bool putWholeState(std::vector<char>& bytes, bool isProgram, const std::string& source);
    static void reportRefusedState(const std::string& source);

    const QuexEdConstants k;
    std::unique_ptr<std::atomic<float>[]> valueCache;
    std::unique_ptr<std::atomic<uint64_t>[]> valueDirty;
    int dirtyWords = 0;
    std::vector<std::atomic<float>> prefValueCache;
    std::vector<std::atomic<uint64_t>> prefValueDirty;
    bool setupShown = false;
    bool tooltipStripShown = false;
    bool hideMouse = false;
    bool sliderTooltips = false;
    float wheelSensitivity = 1.0f;

    CPresetSubMenu* presetMenu = nullptr;
    CPresetSubMenu* presetMenuSource = nullptr;
    int chosenPresetIndex = 0;
    int fixedPresetEntries = 4;
    std::string currentPresetName;
    VSTGUI::COptionMenu* learnMenu = nullptr;
    int learnMenuState = 0; // 0 learn, 1 cancel, 2 mapped
    int learningTag = -1;
    int learnMenuTag = -1;
    std::vector<VSTGUI::CControl*> learnMarkedControls;
    bool learnMarksRecheck = false; // UI thread only
    nToolTips* toolTipsBar = nullptr;
    VSTGUI::CView* setupPage = nullptr;
    MouseoverTooltip* mouseoverTooltip = nullptr;
    SliderTooltip* sliderTooltip = nullptr;
    // Compared only, never followed: the view the pointer rested on.
    const VSTGUI::CView* hoveredControl = nullptr;
    // Followed while hovered; cleared with the controls and at close.
    LineFader* sliderTooltipFader = nullptr;
    long sliderTag = -1;
    VSTGUI::CControl* undoButton = nullptr;
    VSTGUI::CControl* redoButton = nullptr;
    std::vector<StateSnapshot> undoStack, redoStack;

    std::atomic<bool> closed{true};
    bool restoringState = false;
    bool editGestureActive = false;
    // Pending work, raised from any thread and consumed by the idle work.
    std::atomic<bool> relayoutPending{false};
    std::atomic<bool> resizePending{false};
    std::atomic<bool> presetMenuRebuild{false};
    std::atomic<bool> presetNameChanged{false};
    std::atomic<bool> wheelUpdate{false};
    std::atomic<bool> hideMouseUpdate{false};
    bool drawnByOpenGL = false;
    int64_t lastIdleTick = -1;
    int appliedUiMode = 0, uiMode = 0, zoomState = 0;
    int freeWidth, freeHeight;
    float baseWidth, baseHeight, zoom = 1.0f;
    // The content scale the host set; the frame draws at fitContentScale's.
    // Set under the frame's view lock: the render thread's relayout reads it.
    float hostScale = 1.0f;
    uint64_t hoverStartTime = 0;
    unsigned seenRebuildGeneration = 0; // of presetRebuildGeneration
};
