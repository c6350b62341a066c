// The editor's life cycle: construction with the processing object, open with
// its page choice, drops and the first-start update, close, the list view
// states and the destructor. UI thread.
#include "tuning-source/editor/PlugEd.h"

#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/HostValues.h"
#include "tuning-source/editor/SavedSettings.h"
#include "tuning-source/editor/TooltipTexts.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/dispatch/TypedSettings.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/editor/files/MidiFileConversion.h"
#include "tuning-source/editor/files/ScaleFiles.h"
#include "tuning-source/editor/dispatch/TextEntry.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/editor/prefs/EditorPreferences.h"

#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/MidiPortSource.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/CFrame.h"
#include "platform/os/ModuleFolder.h"
#include "platform/vst2/AudioEffect.h"
#include "platform/vst3/EmbeddedResources.h"
#include "tuning-source/editor/ImportFileTypes.h"
#include "tuning-source/editor/elements/ElementFactory.h"
#include "tuning-source/engine/LibraryBinding.h"
#include "tuning-source/engine/common/EngineEditorFactory.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/generators/ScaleCreator.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleList.h"
#include "tuning-source/views/TuningTable.h"

#include <mutex>
#include <algorithm>
#include <exception>
#include <string>

namespace zirade {

namespace {

constexpr int kGUIFrame = guiTag("kGUIFrame");

std::unique_ptr<EngineEditor> makePlugEd(AudioEffect& effect, EngineFace& engine) {
    return std::make_unique<PlugEd>(effect, engine);
}

// A pitch class of a black key.
bool isBlackPitchClass(int key) {
    const int pc = key % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// 1 and the primes: no divisor from 2 to n / 2.
bool hasNoDivisor(int n) {
    for (int d = 2; d <= n / 2; ++d)
        if (n % d == 0) return false;
    return true;
}

} // namespace

EntryTemplates::EntryTemplates() {
    ratios.reserve(kRatioTemplates);
    for (int i = 0; i < kRatioTemplates; ++i) ratios.push_back(std::make_unique<RatioEDLEntry>(-1, 1.0, 1.0, 0, i));
}

PlugEd::PlugEd(AudioEffect& effect, EngineFace& engine, LibraryBinding* binding)
    : QuexEd(&effect, kTuningSourceEditor), engine_(engine), binding_(binding ? *binding : LibraryBinding::instance()) {
    // The resource is embedded in the module: no file is read.
    if (const sorvane::EmbeddedResource* r = sorvane::EmbeddedResources::find("uisettings", "json")) {
        const std::string text(r->text()); // the parser wants a terminated copy
        uiSettings_ = jsonParse(text.c_str());
    }
    for (int k = 0; k < 128; ++k) (isBlackPitchClass(k) ? blackKeys_ : whiteKeys_).push_back(k);
    for (int n = 1; n <= 19; ++n)
        if (hasNoDivisor(n)) primeHarmonics_.set(std::size_t(n - 1));
    idle_ = std::make_unique<EditorIdle>(*this);
    relayout_ = std::make_unique<EditorRelayout>(*this);
    hostValues_ = std::make_unique<HostValues>(*this);
    menus_ = std::make_unique<EditorMenus>(*this);
    gestures_ = std::make_unique<EditGestures>(*this);
    dispatch_ = std::make_unique<TagDispatch>(*this, *gestures_);
    scaleFiles_ = std::make_unique<ScaleFiles>(*this);
    midiFiles_ = std::make_unique<MidiFileConversion>(*this);
    textEntry_ = std::make_unique<TextEntry>(*this, *gestures_);
    prefs_ = std::make_unique<EditorPreferences>(*this);
    typed_ = std::make_unique<TypedSettings>(*this);
    // Each new editor makes the first-start update due again (never one running).
    armPresetUpdate();
}

PlugEd::~PlugEd() {
    close();
    jsonDelete(uiSettings_);
    jsonDelete(viewStates_);
    jsonDelete(loadedViewStates_);
    // The processing object owns this editor; its base must not delete it again.
    if (effect && effect->getEditor() == this) effect->setEditor(nullptr);
    // No wait for the first-start update: it writes nothing of this editor,
    // and unloading the module joins it.
}

void PlugEd::install() { setEngineEditorFactory(&makePlugEd); }

PlugEd::UpdateStarter PlugEd::updateStarter = &startPresetUpdateIfArmed;

bool PlugEd::open(void* parent) {
    close();
    uiThread_ = std::this_thread::get_id();
    adoptLoadedViewStates(); // no views yet: the build reads the tree
    // The page is cached until the views exist, so the layout opens on it.
    if (engine_.readouts().isRegisteredMaster()) framePage_ = 0;
    else framePage_ = binding().hasIPC() ? 2 : 1;
    setParameter(kGUIFrame, float(framePage_));

    // The step labels' widths exist before any tuning line or graph is built.
    if (!labelWidthsMeasured_) {
        measureDigitWidths("Montserrat-Bold", labelWidths_);
        labelWidthsMeasured_ = true;
    }
    QuexEd::open(parent);

    if (frame) {
        frame->setDropActive(true);
        for (int i = 0; i < kDroppableFileTypeCount; ++i) frame->addDropType(importFileTypes()[std::size_t(i)].mimeType1);
    }
    engine_.edits().pushEntry(makeEDLEntry(EDLKind::kGraphUpdate, 0));

    startedUpdate_ = false;
    try {
        startedUpdate_ = updateStarter(tuningSourcePlan(), sorvane::module::resourcesFolder());
    } catch (const std::exception& e) {
        // The editor opens without the update; it is due again next start.
        int running = 1;
        presetUpdateState().compare_exchange_strong(running, 0);
        debugLog("Preset and resource update not started: %s", e.what());
    }
    return true;
}

void PlugEd::close() {
    if (closed.load()) return;
    // Drag moves still queued are applied while their views exist.
    dispatch_->applyQueuedMoves(true);
    {
        // An OpenGL frame's render thread runs the idle work, under the view
        // lock, until the frame goes: the export folder's mark and the views
        // are forgotten under it too.
        std::unique_lock<VSTGUI::ViewLock> hold;
        if (frame) hold = std::unique_lock<VSTGUI::ViewLock>(frame->viewLock());
        midiFiles_->removeMidiExportFolder();
        saveListViewStates();
        views_.clear();
        prefs_->forgetViews();
        layoutViews_ = LayoutViews{};
        menus_->clear();
        for (bool& loaded : graphViewStateLoaded) loaded = false;
    }
    QuexEd::close();
}

void PlugEd::postBuild() {
    QuexEd::postBuild();
    menus_->postBuild(frame);
}

void PlugEd::valueChanged(VSTGUI::CControl* control) { dispatch_->valueChanged(control); }

// A gesture's edges come after every drag move queued before them; a graph
// marker drag's beginning may wait in that queue instead of on the worker.
void PlugEd::beginEdit(long tag) {
    if (dispatch_->beginMarkerGesture(int(tag))) return;
    dispatch_->applyQueuedMoves(true);
    gestures_->beginEdit(int(tag));
}

void PlugEd::endEdit(long tag) {
    dispatch_->applyQueuedMoves(true);
    gestures_->endEdit(int(tag));
    hoverStartTime = 0; // no tooltip straight after a gesture
    updateUndoRedoButtons();
}

void PlugEd::setParameterText(int32_t tag, const char* text, int option) {
    textEntry_->setParameterText(tag, text, option);
}

void PlugEd::getParameterDisplay(int32_t tag, char* text, size_t capacity, int option, int precision) {
    textEntry_->getParameterDisplay(tag, text, capacity, option, precision);
}

void PlugEd::getTagText(int32_t tag, char* text, size_t capacity, int option) {
    textEntry_->getTagText(tag, text, capacity, option);
}

float PlugEd::getParameter(int32_t tag) { return textEntry_->getParameter(tag); }

void PlugEd::resendValue(int tag) { textEntry_->resendValue(tag); }

void PlugEd::setEditInProgress(bool on) {
    editGestureActive = on;
}

bool PlugEd::isFrameworkPresetMenu(const VSTGUI::CControl* control) const {
    return control && control == static_cast<const VSTGUI::CControl*>(presetMenu);
}

int PlugEd::scaleSelectLearnMode() const { return menus_ ? menus_->pendingScaleSelectLearn() : 0; }

long PlugEd::controlModifierClicked(VSTGUI::CControl* control, long buttons) {
    return menus_->controlModifierClicked(control, buttons);
}

void PlugEd::saveListViewStates() {
    views::ScaleList* scales = scaleList();
    TuningTable* tuning = tuningTable();
    MacroList* macros = macroList();
    MacroStepList* steps = macroStepList();
    MacroStepList* discrete = macroDiscreteList();
    PrimeTable* macroPrimes = primeTable(tags::kGUIMacroPrimeTable);
    PrimeTable* setupPrimes = primeTable(tags::kGUISetupPrimeTable);
    // An editor closed on an error page keeps the states it had.
    if (!scales || !tuning || !macros || !steps || !discrete || !macroPrimes || !setupPrimes || !views_.keyboard ||
        !views_.lineGraph || !views_.circleGraph)
        return;
    JsonNode* tree = jsonCreateObject();
    scales->saveViewState(tree);
    macros->saveViewState(tree);
    tuning->saveViewState(tree);
    steps->saveViewState(tree, "MacroStepList");
    discrete->saveViewState(tree, "MacroDiscreteList");
    macroPrimes->saveViewState(tree, "MacroPrimeTable");
    setupPrimes->saveViewState(tree, "SetupPrimeTable");
    // A graph whose saved state was never applied would overwrite it with its defaults.
    if (graphViewStateLoaded[2]) views_.keyboard->saveViewState(tree);
    if (graphViewStateLoaded[0]) views_.lineGraph->saveViewState(tree);
    if (graphViewStateLoaded[1]) views_.circleGraph->saveViewState(tree);
    std::lock_guard<std::mutex> lock(viewStatesMutex_);
    jsonDelete(std::exchange(viewStates_, tree));
}

JsonNode* PlugEd::takeViewStateTree() {
    std::lock_guard<std::mutex> lock(viewStatesMutex_);
    return std::exchange(viewStates_, nullptr);
}

bool PlugEd::adoptLoadedViewStates() {
    {
        std::lock_guard<std::mutex> lock(viewStatesMutex_);
        if (!loadedViewStates_) return false;
        jsonDelete(std::exchange(viewStates_, std::exchange(loadedViewStates_, nullptr)));
    }
    const JsonNode* tree = viewStates_;
    if (views::ScaleList* v = scaleList()) v->loadViewState(tree);
    if (TuningTable* v = tuningTable()) v->loadViewState(tree);
    if (MacroList* v = macroList()) v->loadViewState(tree);
    if (MacroStepList* v = macroStepList()) v->loadViewState(tree, "MacroStepList");
    if (MacroStepList* v = macroDiscreteList()) v->loadViewState(tree, "MacroDiscreteList");
    if (PrimeTable* v = primeTable(tags::kGUIMacroPrimeTable)) v->loadViewState(tree, "MacroPrimeTable");
    if (PrimeTable* v = primeTable(tags::kGUISetupPrimeTable)) v->loadViewState(tree, "SetupPrimeTable");
    if (views_.keyboard) views_.keyboard->loadViewState(tree);
    if (views_.lineGraph) views_.lineGraph->loadViewState(tree);
    if (views_.circleGraph) views_.circleGraph->loadViewState(tree);
    graphViewStateLoaded[0] = views_.lineGraph || graphViewStateLoaded[0];
    graphViewStateLoaded[1] = views_.circleGraph || graphViewStateLoaded[1];
    graphViewStateLoaded[2] = views_.keyboard || graphViewStateLoaded[2];
    return true;
}

VSTGUI::CView* PlugEd::createElement(const char* name, const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener,
                                     int tag, VSTGUI::CFrame* frm, const VSTGUI::CPoint& offset,
                                     const VSTGUI::CPoint& handleOffset, XmlAttributes attrs) {
    const ElementContext context{this, &engine_, &views_, &labelWidths_, &harmonics_};
    if (VSTGUI::CView* view = buildElement(context, name, rect, listener, tag, frm, attrs)) return view;
    return QuexEd::createElement(name, rect, listener, tag, frm, offset, handleOffset, attrs);
}

void PlugEd::measureDigitWidths(const char* fontName, LabelWidths& out) {
    const TTFont* font = getFont(fontName);
    out = LabelWidths{};
    if (!font) return;
    const float size = float(widgets::standardFontSize);
    auto measure = [&](int index, const std::string& text) {
        float width = 0.0f;
        int height = 0;
        measureText(font, size, text.c_str(), &width, &height);
        out.width[index] = width;
        out.tallest = std::max(out.tallest, float(height));
    };
    measure(0, "T");
    for (int i = 1; i < LabelWidths::kCount - 1; ++i) measure(i, std::to_string(i));
    measure(LabelWidths::kCount - 1, "P");
}

void PlugEd::relayout() { relayout_->run(); }

void PlugEd::showParameterValue(int32_t tag, float value) { hostValues_->show(tag, value); }

void PlugEd::applyPreferences() {
    QuexEd::applyPreferences();
    prefs_->apply();
}

VSTGUI::CView* PlugEd::createPreferenceControl(int index, const VSTGUI::CRect& rect,
                                               VSTGUI::CControlListener* listener, long tag, VSTGUI::CFrame* frm,
                                               float colonX) {
    return prefs_->createControl(index, rect, listener, tag, frm, colonX);
}

void PlugEd::showTooltip(int tag, int viewTag) { getTooltipText(tag >= 0 ? tag : viewTag); }

void PlugEd::getTooltipText(int tag) {
    if (!toolTipsBar || !tooltipStripShown) return;
    const std::optional<std::string> text = tooltipFor(tag);
    // The strip cuts a long text at a character boundary.
    if (text && *text != toolTipsBar->getTipText()) toolTipsBar->setTipText(text->c_str());
}

std::optional<std::string> PlugEd::tooltipFor(int tag) {
    TooltipSources sources;
    if (ScaleRef scale = activeScale()) sources.stepCount = scale.lock()->getSize();
    ScaleCreators& creators = engine_.readouts().getScaleCreators();
    sources.generatorHelp = [&creators](int c, int p) -> const std::string* {
        const ScaleCreator* creator = creators.creator(c);
        if (!creator || p < 0 || p >= creator->numParams()) return nullptr;
        return &creator->params()[std::size_t(p)].help;
    };
    sources.prefs = preferences();
    sources.firstPreferenceTag = firstPreferenceTag();
    return tooltipText(tag, sources);
}

std::string PlugEd::gridPortName(int type) const {
    if (type < 0 || type >= EditorPreferences::kPortCount) return {};
    return prefs_->portName(EditorPreferences::Port(type));
}

bool PlugEd::requestGridPortByName(int type, const std::string& name) {
    return prefs_->requestPortByName(type, name);
}

void PlugEd::requestReopenGridPorts() { prefs_->requestReopen(); }

int PlugEd::octaveOffset() const { return prefs_->octaveStart(); }

float PlugEd::getPreferencePageHeight(int page) { return prefs_->pageHeight(page); }

void PlugEd::preferenceChanged(VSTGUI::CControl* control) { prefs_->changed(control); }

void PlugEd::getAboutText(VSTGUI::CViewContainer* page, const VSTGUI::CRect& rect) { prefs_->aboutText(page, rect); }

void PlugEd::saveUISettings(JsonNode* state, bool) {
    if (!state) return;
    QuexEd::saveUISettings(state);
    JsonNode* settings = jsonGetObjectItem(state, "settings");
    if (!settings) return;
    // Written for the record only: a load never reads it back.
    if (uiSettings_) jsonAddItemToObject(settings, "uiprefs", jsonDuplicate(uiSettings_));
    writeViewSettings(settings, settings_);
    // The conversion scales are written as a load would take them, so a
    // state read back writes the same text.
    const int scales = engine_.scaleReads().getNumScales(), active = engine_.scaleReads().getActiveScaleIndex();
    jsonReplaceItemInObject(settings, "midiConvertSrcScale",
        jsonCreateNumber(conversionScaleIndex(settings_.midiConvertSrcScale.load(), scales, active)));
    jsonReplaceItemInObject(settings, "midiConvertDestScale",
        jsonCreateNumber(conversionScaleIndex(settings_.midiConvertDestScale.load(), scales, active)));
    // Only the UI thread reads the views; another thread takes the tree as
    // the UI thread last saved it.
    if (frame && std::this_thread::get_id() == uiThread_) saveListViewStates();
    std::lock_guard<std::mutex> lock(viewStatesMutex_);
    const JsonNode* tree = loadedViewStates_ ? loadedViewStates_ : viewStates_;
    if (tree) jsonAddItemToObject(settings, "uiState", jsonDuplicate(tree));
}

void PlugEd::loadUISettings(const JsonNode* state, bool) {
    const JsonNode* settings = state ? jsonGetObjectItem(state, "settings") : nullptr;
    if (!settings) return;
    QuexEd::loadUISettings(state);
    ConversionScales conversion;
    readViewSettings(settings, settings_, conversion);
    const int scales = engine_.scaleReads().getNumScales(), active = engine_.scaleReads().getActiveScaleIndex();
    settings_.midiConvertSrcScale.store(conversionScaleIndex(conversion.source.value_or(0), scales, active));
    settings_.midiConvertDestScale.store(conversionScaleIndex(conversion.destination.value_or(0), scales, active));
    const JsonNode* tree = jsonGetObjectItem(settings, "uiState");
    if (jsonKind(tree) == JsonObject) {
        std::lock_guard<std::mutex> lock(viewStatesMutex_);
        jsonDelete(std::exchange(loadedViewStates_, jsonDuplicate(tree)));
    }
    // The views follow at the next UI tick: the reload entry, the relayout.
    postEntry(makeEDLEntry(EDLKind::kViewSettingsLoaded, 0));
    requestRelayout();
}

} // namespace zirade
