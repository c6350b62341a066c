// The tuning source's editor: the framework editor plus what every editor
// part shares: the links to the processing object, the child views the
// element factory keeps, the entry templates of the edit gestures, the view
// settings, the refresh flags, the status lines and the accessors through
// which the other parts reach lists, tables and the selected macro.
// Threading: UI thread, or the idle work under the view lock; the refresh-flag
// setters and the EngineEditor answers may run on any thread (atomics only).
// Exactly one per processing object, made while that object is built: the
// constructor opens no window, sequencer client, file or thread.
#pragma once

#include "Libraries/Editor/QuexEd.h"
#include "tuning-source/editor/elements/ChildViews.h"
#include "tuning-source/editor/EntryTemplates.h"
#include "tuning-source/editor/RefreshFlags.h"
#include "tuning-source/editor/ViewSettings.h"
#include "tuning-source/engine/common/EngineEditor.h"
#include "tuning-source/macros/MacroListRef.h"
#include "tuning-source/views/Harmonic.h"
#include "tuning-source/views/LabelWidths.h"

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class AudioEffect;
class nTable;
class MidiPortSource;
namespace sorvane::kits {
class MidiFile;
}
struct FirstStartPlan;

namespace zirade {

class EditorIdle;
class EditorRelayout;
class HostValues;
class EditorMenus;
class EditGestures;
class TagDispatch;
class ScaleFiles;
class MidiFileConversion;
class TextEntry;
class EditorPreferences;
class TypedSettings;

class EngineFace;
class LibraryBinding;
class Macros;
class Macro;
class Scale;
class ScaleRef;

// The view classes; the scale list and the generator table have their own
// namespace, as the engine and the model use those names.
namespace views {
class ScaleList;
class ScaleCreatorTable;
} // namespace views
class TuningTable;
class MacroList;
class MacroStepList;
class ExportLocationTable;
class PrimeTable;

class PlugEd : public QuexEd, public EngineEditor {
public:
    // effect: the processing object as the framework sees it; engine: its
    // face, the editor's only door to it. binding: the tuning library the
    // processing object publishes through (null: the process-wide one).
    PlugEd(AudioEffect& effect, EngineFace& engine, LibraryBinding* binding = nullptr);
    ~PlugEd() override;

    // Makes every later processing object build one of these.
    static void install();

    // ---- life cycle (UI thread) ----
    // Chooses the frame page, builds the frame and the views, takes file drops
    // and starts the first-start update when it is armed. Always true.
    bool open(void* parent) override;
    // Saves the list view states and drops every child view; twice is harmless.
    void close() override;
    // Keeps the lists' scroll and selection for the next open; only when all
    // ten lists and graphs it reads exist.
    virtual void saveListViewStates();
    VSTGUI::CView* createElement(const char* name, const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener,
                                 int tag, VSTGUI::CFrame* frame, const VSTGUI::CPoint& offset,
                                 const VSTGUI::CPoint& handleOffset, XmlAttributes attrs) override;
    // The idle tick: the message drain, the refresh queue and flags, then the
    // framework's idle work (see EditorIdle).
    void doIdleStuff() override;
    // The host's idle call (UI thread, either frame): drag moves queued while
    // the worker was busy are applied first, if it is free now.
    void idle() override;
    EditorIdle& idlePart() { return *idle_; }
    // The tuning source's layout rules in place of the framework's.
    void relayout() override;
    EditorRelayout& relayoutPart() { return *relayout_; }
    // Values from outside the tag dispatch onto the tuning source's views.
    void showParameterValue(int32_t tag, float value) override;
    HostValues& hostValuesPart() { return *hostValues_; }
    // The popup menus: made after each build of the views (see EditorMenus).
    void postBuild() override;
    EditorMenus& menus() { return *menus_; }
    // Controls, menus and tag-only messages: the tag dispatch (see TagDispatch).
    void valueChanged(VSTGUI::CControl* control) override;
    void frameworkValueChanged(VSTGUI::CControl* control) { QuexEd::valueChanged(control); }
    TagDispatch& dispatch() { return *dispatch_; }
    // Gestures of the controls (see EditGestures).
    void beginEdit(long tag) override;
    void endEdit(long tag) override;
    EditGestures& gestures() { return *gestures_; }
    // Scale, keyboard-map and macro-preset files (see ScaleFiles).
    ScaleFiles& scaleFiles() { return *scaleFiles_; }
    bool saveScaleToFolder(const std::string& folder, int i);
    bool saveScaleAs(int i);
    void importKeyboardMap(const std::string& path, const ScaleRef& scale, int i);
    void loadMacroPreset(const std::string& path, const ScaleRef& scale, int i);
    // MIDI-file conversion, the export folder and drag-out (see MidiFileConversion).
    MidiFileConversion& midiFiles() { return *midiFiles_; }
    void convertMidiFiles(const ScaleRef& destination, const ScaleRef& source, const std::vector<std::string>& paths);
    void createSubsetFromMidiFiles(const ScaleRef& source, const std::vector<std::string>& paths);
    void writeMidiExportFiles(std::vector<sorvane::kits::MidiFile>& files);
    void removeMidiExportFolder();
    void setConvertScaleIndex(int index, bool isSource);
    static void listFilesRecursive(std::vector<std::string>& list, const std::string& folder);
    void fillDropSource(DragItems& items) override { fillDragData(&items); }
    void fillDragData(VSTGUI::CDropSource* source);
    // Typed text and value texts (see TextEntry).
    void setParameterText(int32_t tag, const char* text, int option = 0) override;
    void getParameterDisplay(int32_t tag, char* text, size_t capacity, int option, int precision) override;
    void getTagText(int32_t tag, char* text, size_t capacity, int option) override;
    float getParameter(int32_t tag) override;
    void resendValue(int tag);
    TextEntry& textEntry() { return *textEntry_; }
    void frameworkParameterText(int tag, const char* text, int option) { QuexEd::setParameterText(tag, text, option); }
    void frameworkParameterDisplay(int tag, char* text, size_t capacity, int option, int precision) {
        QuexEd::getParameterDisplay(tag, text, capacity, option, precision);
    }
    float frameworkParameter(int tag) { return QuexEd::getParameter(tag); }
    // The framework's edit-in-progress flag; clearing it restarts the hover wait.
    void setEditInProgress(bool on);
    // A right-click on a ratio opens the ratio menu; any other goes to the framework.
    long controlModifierClicked(VSTGUI::CControl* control, long buttons) override;
    long frameworkModifierClick(VSTGUI::CControl* control, long buttons) {
        return QuexEd::controlModifierClicked(control, buttons);
    }
    // The framework's learn-entry state, which the trigger and scale MIDI menus write.
    void setLearnMenuState(int state) { learnMenuState = state; }
    // The framework's preset menu and the number of its trailing command entries.
    bool isFrameworkPresetMenu(const VSTGUI::CControl* control) const;
    int fixedPresetEntryCount() const { return fixedPresetEntries; }
    // The parameter the framework's learn starts on.
    void setLearnParameter(int tag) { learnMenuTag = tag; }
    // Which scale-select learn is armed (the engine's MIDI input asks; any thread).
    int scaleSelectLearnMode() const override;
    // Any thread: defer an entry to the next tick; queue a tuning-view refresh.
    void postEntry(EDLEntryPtr entry);
    void queueCommand(int harmonic, int step, int kind);
    std::string getPresetExtension() const override { return "VaruriDedevu"; }
    const char* getPresetSubFolder() const override { return "Presets"; }
    // The page of kGUIFrame the last open chose: 0 editor, 1 another master,
    // 2 another master or a crashed one, with the re-initialise button.
    int framePage() const { return framePage_; }
    // Whether this editor's open started the first-start update.
    bool startedUpdate() const { return startedUpdate_; }

    // ---- EngineEditor ----
    bool isClosed() const override { return closed.load(); }
    int uiPage() const override { return settings_.uiPage.load(); }
    void setGraphStale() override { flags_.graphUpdatePending.tryLock(); }
    // The lowest octave number of note names ("Octave Labelling Start").
    int octaveOffset() const override;
    int valueDisplay() const override { return settings_.valueDisplay.load(); }
    int intervalDisplay() const override { return settings_.intervalDisplay.load(); }
    int selectedGlobalMacro() const override;
    int selectedScaleMacro() const override;
    bool showsScaleMacros() const override { return settings_.showScaleMacros.load(); }
    int uiGraphDisplay() const override { return settings_.uiGraphDisplay.load(); }
    int uiCreatorDisplay() const override { return settings_.uiCreatorDisplay.load(); }
    int midiConvertSrcScale() const override { return settings_.midiConvertSrcScale.load(); }
    int midiConvertDestScale() const override { return settings_.midiConvertDestScale.load(); }
    bool macroAdjustmentDisplayDifference() const override {
        return settings_.macroAdjustmentDisplayDifference.load();
    }
    int selectedMacro() const override { return settings_.selectedMacro.load(); }
    int macroListSelectedRow() const override;
    int stepListSelectedRow() const override;
    int discreteListSelectedRow() const override;
    int discreteListActiveRow() const override;
    int primeTableSelectedRow(int tableTag) const override;
    int graphTooltipStep(bool hovered) const override;
    HoveredHarmonic hoveredHarmonic() const override;
    int tuningTableRowCount() const override;
    int tuningTableSelectedRow() const override;
    int tuningTableSelectedStep() const override;
    // The setup page and the preferences (see EditorPreferences).
    void applyPreferences() override;
    VSTGUI::CView* createPreferenceControl(int index, const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener,
                                           long tag, VSTGUI::CFrame* frame, float colonX) override;
    VSTGUI::CView* frameworkPreferenceControl(int index, const VSTGUI::CRect& rect,
                                              VSTGUI::CControlListener* listener, long tag, VSTGUI::CFrame* frame,
                                              float colonX) {
        return QuexEd::createPreferenceControl(index, rect, listener, tag, frame, colonX);
    }
    float getPreferencePageHeight(int page) override;
    void preferenceChanged(VSTGUI::CControl* control) override;
    void frameworkPreferenceChanged(VSTGUI::CControl* control) { QuexEd::preferenceChanged(control); }
    void getAboutText(VSTGUI::CViewContainer* page, const VSTGUI::CRect& rect) override;
    EditorPreferences& preferencesPart() { return *prefs_; }
    // Typed values of the named settings (see TypedSettings).
    TypedSettings& typedSettings() { return *typed_; }
    // The strip's help: the text of the tag at the pointer, else of the view's.
    void showTooltip(int tag, int viewTag) override;
    // Writes the help of a tag into the strip (see TooltipTexts); nothing
    // without the strip or with "Mouseover Help" off.
    void getTooltipText(int tag);
    // The text the tooltip strip shows for a tag (none for a tag without one).
    std::optional<std::string> tooltipFor(int tag);
    using QuexEd::loadUISettings;
    using QuexEd::saveUISettings;
    void saveUISettings(JsonNode* state, bool isPreset) override;
    void loadUISettings(const JsonNode* state, bool isPreset) override;
    // The grid port menus of the setup page (see EditorPreferences).
    std::string gridPortName(int type) const override;
    bool requestGridPortByName(int type, const std::string& name) override;
    void requestReopenGridPorts() override;

    // ---- child views (null while closed or when the layout lacks them) ----
    ChildViews& childViews() { return views_; }
    const ChildViews& childViews() const { return views_; }
    // The table inside a container: its table member, or null. Callers name
    // the view class they include (the class's header must be complete there).
    static nTable* tableOf(const nTableContainer* container);
    template <class T = views::ScaleList>
    T* scaleList() const { return dynamic_cast<T*>(tableOf(views_.scaleListContainer)); }
    template <class T = TuningTable>
    T* tuningTable() const { return dynamic_cast<T*>(tableOf(views_.tuningTableContainer)); }
    template <class T = MacroList>
    T* macroList() const { return dynamic_cast<T*>(tableOf(views_.macroListContainer)); }
    template <class T = MacroStepList>
    T* macroStepList() const { return dynamic_cast<T*>(tableOf(views_.macroStepListContainer)); }
    template <class T = MacroStepList>
    T* macroDiscreteList() const { return dynamic_cast<T*>(tableOf(views_.macroDiscreteListContainer)); }
    template <class T = views::ScaleCreatorTable>
    T* generatorList() const { return dynamic_cast<T*>(tableOf(views_.generatorListContainer)); }
    template <class T = ExportLocationTable>
    T* exportLocationTable() const { return dynamic_cast<T*>(tableOf(views_.exportLocationContainer)); }
    // kGUIMacroPrimeTable (818) or kGUISetupPrimeTable (819); null for any other tag.
    template <class T = PrimeTable>
    T* primeTable(int tag) const { return dynamic_cast<T*>(primeTableContainerTable(tag)); }

    // ---- rows (-1 when the list is missing or nothing is selected) ----
    int stepListActiveRow() const;
    int primeTableActiveRow(int tag) const;
    // The selected row, mirrored (rows - row - 1) while the active scale's
    // order runs backwards.
    int tuningTableSelectedRowInStepOrder() const;
    // The mirroring on its own: row of rows counted from the other end when reversed.
    static int rowInStepOrder(int row, int rows, bool reversed);

    // ---- the selected macro (scale: a scale index; -1 or beyond the list: the active scale) ----
    bool currentMacroExists(int scale = -1) const;
    // The macro the list's clamping lookup gives (never null).
    Macro* currentMacro(int scale = -1) const;
    // The selected macro's list, reached through its lock (its scale kept alive).
    MacroListRef currentMacroListRef(int scale = -1) const;
    LockedMacros lockCurrentMacroList(int scale = -1) const { return currentMacroListRef(scale).lock(); }
    int scaleOfSelectedMacro(int scale = -1) const;
    bool primeTableRowExists(int tag, int row, int scale = -1) const;
    bool stepEntryExists(int row, int scale = -1) const;
    bool discreteEntryExists(int row, int scale = -1) const;

    // ---- graph tooltip ----
    // The record the tooltip's hovered harmonic names (index -1: none); while
    // harmonics follow the macro adjustments its ratio carries its step's factor.
    Harmonic hoveredHarmonicRatio() const;

    // ---- refresh requests (any thread) ----
    void markTableCellsDirty() { flags_.tableCellsDirty.tryLock(); }
    void markTableRowsReset() { flags_.tableRowsReset.tryLock(); }
    void markTableRowsResetKeepScroll() { flags_.tableRowsResetKeepScroll.tryLock(); }
    void markTableRowsRefresh() { flags_.tableRowsRefresh.tryLock(); }
    RefreshFlags& refreshFlags() { return flags_; }

    // ---- status and information lines (UI thread) ----
    void updateConnectionStatus();
    // Once per editor, when a grid controller found no MIDI system: says so
    // in the help strip (never a modal alert from the idle).
    void tellMissingMidiSystem();
    static constexpr const char* kNoMidiSystemText =
        "No MIDI system (ALSA sequencer): the grid controller has no ports; its notes go to HOST only.";
    void placeClutterBox();
    void updateMacroInfoText(int scale = -1);
    void refreshScaleModifiedMarks();
    // The status texts as the lines show them.
    static std::string connectionStatusText(int libraryClients, int midiClients);
    static std::string updatingText(uint64_t nowMs);
    // Empty for no macro; kind -1 is a bypassed macro.
    static std::string macroInfoText(int selectedMacro, int kind);
    static constexpr uint32_t kUpdatingColour = 0x8B3A0F;
    static constexpr uint32_t kStatusColour = 0xFFBE8F57;

    // ---- MIDI ports of the system (UI thread) ----
    // The enumerators are made when first asked for; a back end that cannot
    // start gives no ports and one log line.
    MidiPortSource* midiInputPorts();
    MidiPortSource* midiOutputPorts();
    std::vector<std::string> midiInputPortNames();
    std::vector<std::string> midiOutputPortNames();
    // Makes an enumerator (output false: input); tests replace it.
    using PortSourceMaker = std::unique_ptr<MidiPortSource> (*)(bool output);
    static PortSourceMaker portSourceMaker;
    // Starts the first-start update when armed; tests replace it.
    using UpdateStarter = bool (*)(const FirstStartPlan& plan, const std::string& resources);
    static UpdateStarter updateStarter;

    // ---- shared state ----
    EngineFace& engine() const { return engine_; }
    ScaleRef activeScale() const;
    ViewSettings& viewSettings() { return settings_; }
    const ViewSettings& viewSettings() const { return settings_; }
    EntryTemplates& entryTemplates() { return templates_; }
    std::vector<Harmonic>& harmonics() { return harmonics_; }
    const LabelWidths& labelWidths() const { return labelWidths_; }
    // Widths of "T", the numbers 1 to 2047 and "P" in the font at the
    // standard text size, and the tallest glyph.
    static void measureDigitWidths(const char* fontName, LabelWidths& out);
    const std::vector<int>& whiteKeys() const { return whiteKeys_; }
    const std::vector<int>& blackKeys() const { return blackKeys_; }
    // Bit n - 1 set for the numbers n up to 19 that are 1 or prime.
    const std::bitset<99>& primeHarmonicMask() const { return primeHarmonics_; }
    // The module's "uisettings" resource, parsed; null when it is missing.
    const JsonNode* uiSettingsTree() const { return uiSettings_; }
    // UI thread: the tree the views load from and save into.
    const JsonNode* viewStateTree() const { return viewStates_; }
    JsonNode* takeViewStateTree();
    // UI thread: a tree a state load left takes the place of the current one
    // and the views that exist load it. False when none was waiting.
    bool adoptLoadedViewStates();
    struct HiddenMacroSelection {
        std::vector<int> rows;
        int anchor = -1;
        int second = 0;
    };
    HiddenMacroSelection& hiddenMacroSelection() { return hiddenSelection_; }
    // Graph view states applied by the relayout: line graph, circle graph, keyboard.
    bool graphViewStateLoaded[3] = {false, false, false};
    // Views the relayout and the post-build step find; non-owning, all
    // dropped by close.
    struct LayoutViews {
        VSTGUI::CView* mappingModifiedView = nullptr;
        VSTGUI::CView* modifiedView = nullptr;
        std::vector<VSTGUI::CView*> tableModifiedViews;
        VSTGUI::CView* learnViews[2] = {nullptr, nullptr};
        std::vector<VSTGUI::CView*> exportFolderViews; // active while a MIDI export folder exists
    };
    LayoutViews& layoutViews() { return layoutViews_; }
    std::mutex& conversionMutex() { return conversionMutex_; }

private:
    // The relayout sets the framework's window and strip state.
    friend class EditorRelayout;
    friend class HostValues;
    nTable* primeTableContainerTable(int tag) const;
    // The library's answers: page choice and client counts.
    const LibraryBinding& binding() const { return binding_; }
    void setStatusColour(uint32_t colour);
    MidiPortSource* portSource(bool output);
    std::vector<std::string> portNames(bool output);

    EngineFace& engine_;
    LibraryBinding& binding_;
    ChildViews views_;
    LayoutViews layoutViews_;
    ViewSettings settings_;
    RefreshFlags flags_;
    EntryTemplates templates_;
    JsonNode* uiSettings_ = nullptr;
    JsonNode* viewStates_ = nullptr;
    // A load on the host's thread leaves its tree here for the UI thread;
    // the lock also guards the UI thread's swaps of viewStates_ against a
    // save on another thread that copies it.
    JsonNode* loadedViewStates_ = nullptr;
    mutable std::mutex viewStatesMutex_;
    std::thread::id uiThread_;
    std::vector<int> whiteKeys_, blackKeys_;
    std::bitset<99> primeHarmonics_;
    std::vector<Harmonic> harmonics_;
    std::vector<Harmonic> harmonicScratch_;
    LabelWidths labelWidths_;
    bool labelWidthsMeasured_ = false;
    HiddenMacroSelection hiddenSelection_;
    std::mutex conversionMutex_;
    int lastSortMode_ = 4;
    bool lastSortUp_ = false;
    int lastLibraryClients_ = -1, lastMidiClients_ = -1; // unset until the first status update
    bool forceStatusRefresh_ = false;
    bool midiSystemToldMissing_ = false;
    bool applyingMessage_ = false;
    // The active scale's modified state as last read, and what it was read for.
    bool activeModified_ = false;
    uint64_t activeMarksSeen_ = 0;
    std::weak_ptr<Scale> activeScaleSeen_; // weak: a scale at a freed one's address is another
    int framePage_ = 0;
    bool startedUpdate_ = false;
    std::unique_ptr<MidiPortSource> inputPorts_, outputPorts_;
    std::unique_ptr<EditorIdle> idle_;
    std::unique_ptr<EditorRelayout> relayout_;
    std::unique_ptr<HostValues> hostValues_;
    std::unique_ptr<EditorMenus> menus_;
    std::unique_ptr<EditGestures> gestures_;
    std::unique_ptr<TagDispatch> dispatch_;
    std::unique_ptr<ScaleFiles> scaleFiles_;
    std::unique_ptr<MidiFileConversion> midiFiles_;
    std::unique_ptr<TextEntry> textEntry_;
    std::unique_ptr<EditorPreferences> prefs_;
    std::unique_ptr<TypedSettings> typed_;
    bool inputPortsTried_ = false, outputPortsTried_ = false;
};

} // namespace zirade
