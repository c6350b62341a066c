// The scale page's table of cases, the helpers every case shares, and the
// cases of scale selection, the scale list with its file and context menus
// and the MIDI selection of the active and morph scales.
#include "tuning-source/editor/dispatch/ScalePageControls.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Libraries/Editor/CGFrame.h"
#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Utils/NaturalCompare.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/StockControls.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/MidiEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editor/ImportFileTypes.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/files/ScaleFiles.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/editor/menus/MenuValues.h"
#include "tuning-source/views/ScaleListExports.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ScaleList.h"

using namespace VSTGUI;

namespace zirade {

using S = ScalePageControls;

// Tried in order; every tag of these rows has a case.
const S::Row S::kRows[] = {
    {kScale, kMorphScale, &S::scaleParameter},
    {guiTag("kGUISetup"), guiTag("kGUISetup"), &S::setupPage},
    {guiTag("kGUIResize"), guiTag("kGUIResize"), &S::resizeGrip},
    {guiTag("kGUIUndo"), guiTag("kGUIRedo"), &S::undoRedo},
    {guiTag("kGUIPresetMenu"), guiTag("kGUIPresetMenu"), &S::presetMenu},
    {guiTag("kGUISnapMenu"), guiTag("kSnapMenuApprox"), &S::snapMenu},
    {guiTag("kGUIScaleList"), guiTag("kGUIScaleList"), &S::scaleListRow},
    {guiTag("kGUIScaleListEDL"), guiTag("kGUIScaleListEDL"), &S::scaleListEdit},
    {guiTag("kGUIScaleListFileMenu"), guiTag("kGUIScaleListFileMenu"), &S::scaleListFileButton},
    {guiTag("kGUIScaleListInsert"), guiTag("kGUIScaleListInsert"), &S::scaleListInsertButton},
    {guiTag("kScaleListFileMenu"), guiTag("kScaleListFileMenu"), &S::scaleListFileMenu},
    {guiTag("kScaleListMenuImport"), guiTag("kScaleListMenuImport"), &S::scaleListImport},
    {guiTag("kScaleListMenuExport"), guiTag("kScaleListMenuExport"), &S::scaleListExport},
    {guiTag("kGUIScaleListMenu"), guiTag("kGUIScaleListMenu"), &S::scaleListContextMenu},
    {guiTag("kScaleListMenuMidiScale"), guiTag("kScaleListMenuMidiScale") + 23, &S::scaleMidi},
    {guiTag("kScaleName"), guiTag("kScaleInfo"), &S::nameReset},
    {guiTag("kSteps"), guiTag("kSteps"), &S::steps},
    {guiTag("kMapSize"), guiTag("kMapSize"), &S::mapSize},
    {guiTag("kMapSizeSnap"), guiTag("kMapSizeSnap"), &S::mapSize},
    {guiTag("kMapStartKey"), guiTag("kMapStartKey"), &S::mapStart},
    {guiTag("kRefKey"), guiTag("kRefKey"), &S::refKey},
    {guiTag("kRefFreq"), guiTag("kRefFreq"), &S::refFreq},
    {tags::kTonicFreq, tags::kTonicFreq, &S::refFreq},
    {guiTag("kScaleInfoPeriod"), guiTag("kScaleInfoPeriodLog"), &S::period},
    {guiTag("kLinkTonicKey"), guiTag("kLinkTonicKey"), &S::tonicLink},
    {guiTag("kGUIScaleMenu"), guiTag("kGUIScaleMenu"), &S::scaleMenuButton},
    {guiTag("kScaleMenu"), guiTag("kScaleMenu"), &S::scaleMenu},
    {guiTag("kScaleMenuSave"), guiTag("kScaleMenuSave"), &S::scaleMenuSave},
    {guiTag("kScaleMenuExport"), guiTag("kScaleMenuExport"), &S::scaleMenuExport},
    {guiTag("kSaveScale"), guiTag("kSaveScale"), &S::saveScale},
    {guiTag("kSaveSelectedScales"), guiTag("kSaveSelectedScales"), &S::saveSelectedScales},
    {guiTag("kSortStep"), guiTag("kSortTuning"), &S::sortButton},
    {guiTag("kResetTable"), guiTag("kResetTable"), &S::resetButton},
    {guiTag("kResetMapping"), guiTag("kResetMapping"), &S::resetButton},
    {guiTag("kResetScale"), guiTag("kResetScale"), &S::resetButton},
    {guiTag("kGUITableMenu"), guiTag("kGUITableMenu"), &S::tableMenuButton},
    {guiTag("kTableMenu"), guiTag("kTableMenu"), &S::tableMenu},
    {guiTag("kScaleParamsMenu"), guiTag("kScaleParamsMenu"), &S::tableMenu},
    {guiTag("kTableMenuMacroDisplay"), guiTag("kTableMenuMacroDisplay"), &S::macroDisplay},
    {guiTag("kApproximateMenu"), guiTag("kApproximateMenu"), &S::approximate},
    {guiTag("kGUIKeyboardFileMenu"), guiTag("kGUIKeyboardFileMenu"), &S::keyboardFileButton},
    {guiTag("kKeyboardFileMenu"), guiTag("kKeyboardFileMenu"), &S::keyboardFileMenu},
    {guiTag("kKeyboardFileMenuSub"), guiTag("kKeyboardFileMenuSub"), &S::keyboardFileSubMenu},
    {guiTag("kGUIKeyboardMenu"), guiTag("kGUIKeyboardMenu"), &S::keyboardMenuButton},
    {guiTag("kKeyboardMenu"), guiTag("kKeyboardMenu"), &S::keyboardMenu},
    // The octave entries of the keyboard and automatic map menus; their
    // sub-menu headers (605, 609, 618, 622) are left to the framework.
    {guiTag("kKeyboardMenuMapChromatic"), guiTag("kKeyboardMenuMapWhite") - 1, &S::keyboardPreset},
    {guiTag("kKeyboardMenuMapWhite") + 1, guiTag("kKeyboardMenuMapBlack") - 1, &S::keyboardPreset},
    {guiTag("kKeyboardMenuMapBlack") + 1, guiTag("kAutoMapMenu") - 1, &S::keyboardPreset},
    {guiTag("kAutoMapMenu"), guiTag("kAutoMapMenu"), &S::autoMapMenu},
    {guiTag("kAutoMapMenuChromatic"), guiTag("kAutoMapMenuWhite") - 1, &S::autoMapPreset},
    {guiTag("kAutoMapMenuWhite") + 1, guiTag("kAutoMapMenuBlack") - 1, &S::autoMapPreset},
    {guiTag("kAutoMapMenuBlack") + 1, guiTag("kAutoMapMenuBlackSpread"), &S::autoMapPreset},
    {guiTag("kGUIAutoMapMenu"), guiTag("kGUIAutoMapMenu"), &S::autoMapButton},
};

S::ScalePageControls(PlugEd& editor) : ed_(editor) {}

S::~ScalePageControls() = default;

// Walks kRows from the top and runs the handler of the first row whose inclusive tag range holds
// call.tag; later rows are not tried, so where two ranges overlap, the order of the table decides.
bool S::handle(Call& call) {
    for (const Row& row : kRows) {
        if (call.tag < row.first || call.tag > row.last) continue;
        (this->*row.handler)(call);
        // A handler that sets call.forward, as presetMenu does, has done its part but leaves the
        // tag to the caller, so the result is false just as for a tag without a row.
        return !call.forward;
    }
    return false;
}

// ---- shared ----

EngineFace& S::engine() const { return ed_.engine(); }

// The scale of a running gesture takes precedence over the active index, so entries built during
// the gesture address the scale it began with. A negative gesture value means there is none, and 0
// is a valid scale.
int S::currentScale() const {
    const int gesture = ed_.gestures().currentScale();
    return gesture >= 0 ? gesture : engine().scaleReads().getActiveScaleIndex();
}

void S::post(EDLEntryPtr entry) { engine().edits().pushEntry(std::move(entry)); }

// Posted ahead of an entry that changes the scales, so that adjuster changes still pending are
// applied before it and not after.
void S::postSettle() { post(makeEDLEntry(EDLKind::kApplyAdjusters, 0)); }

// The entry is passed without a move, unlike in post, so the local pointer is still there when the
// call returns.
void S::applyNow(EDLEntryPtr entry) { engine().edits().applyNow(entry); }

COptionMenu* S::menu(int tag) const { return ed_.menus().staticMenu(tag); }

// The hold is given up before the menu opens, so the worker does not wait for as long as the user
// keeps the menu open. Whatever a caller needs to read under the hold must be read before this
// call.
void S::popup(Call& call, COptionMenu* m) {
    call.hold.release();
    ed_.popupMenuAtMouse(m);
}

// Builds an entry holding the active scale's present mapping, for postMapUndo to post later. Keys,
// size, frequency and mapping are read under one lock, so they belong to the same state of the
// scale.
EDLEntryPtr S::mapImage() const {
    ScaleRef scale = engine().scaleReads().getActiveScale();
    auto s = scale.lock();
    auto image = std::make_unique<KeyboardMenuEDLEntry>(KeyboardMenuEDLEntry::kMap, currentScale(), -1,
                                                        s->getTonicKey(), s->getMapSize(), s->getRefKey(), -1,
                                                        s->getRefFreq());
    // The mapping is copied into the entry, so the image keeps the old keys when the scale is
    // changed afterwards.
    image->mapping.assign(s->getMapping().begin(), s->getMapping().end());
    image->update = 0;
    return image;
}

// Uses the argument order of mapImage: tonic key, map size, reference key and frequency are all -1
// here, and the 0 stands where mapImage passes -1.
EDLEntryPtr S::autoMapReset() const {
    return std::make_unique<KeyboardMenuEDLEntry>(KeyboardMenuEDLEntry::kSetAutoMap, currentScale(), -1, -1, -1, -1,
                                                  0, -1.0);
}

// Both conditions are read under one lock. A scale without a scale cache gives false whatever its
// mapping tag holds, and a tag of -1 means no automatic mapping.
bool S::generatorAutoMapped() const {
    ScaleRef scale = engine().scaleReads().getActiveScale();
    auto s = scale.lock();
    return s->hasScaleCache() && s->getAutoMappingTag() != -1;
}

// With an image the whole mapping is posted and oldRefKey is not looked at. Without one, only a
// reference key that has moved is worth an entry: with an old key of 69, a present key of 60 posts
// 69, while a present key of 69 posts nothing.
void S::postMapUndo(EDLEntryPtr image, int oldRefKey) {
    if (image) {
        post(std::move(image));
        return;
    }
    if (engine().scaleReads().getActiveScale()->getRefKey() != oldRefKey)
        post(std::make_unique<RefKeyEDLEntry>(currentScale(), oldRefKey, 0));
}

// "/a" becomes "/a/" and "/a/" stays as it is. An empty folder stays empty, since adding the slash
// would turn it into the root folder.
std::string S::withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Holds a single entry until the next scaleListEdit takes it; offering a second one before that
// replaces and destroys the first.
void S::offerListEdit(std::unique_ptr<ScaleListEDLEntry> entry) { readyListEdit_ = std::move(entry); }

// ---- scale selection ----

void S::scaleParameter(Call& call) {
    // The limit is computed for call.tag, so it fits both kScale and kMorphScale, which share this
    // case. Indices start at 0: with 12 scales the highest plain value is 11. The clamped value is
    // left in call.echoes and not set here.
    const double last = engine().params().valueToNormalized(call.tag, float(engine().scaleReads().getNumScales() - 1));
    // A value beyond the last scale selects the last one.
    call.echoes.emplace_back(call.tag, std::min(call.x, last));
}

// A value of 0 is ignored, so a button that sends 1 and then 0 acts once. The adjuster entry goes
// in front of the undo or redo entry, and redo uses the variant of it without undo.
void S::undoRedo(Call& call) {
    if (call.x == 0.0) return;
    const bool undo = call.tag == guiTag("kGUIUndo");
    post(makeEDLEntry(undo ? EDLKind::kApplyAdjusters : EDLKind::kApplyAdjustersNoUndo, 0));
    post(makeEDLEntry(undo ? EDLEntry::kUndo : EDLEntry::kRedo, 0));
}

void S::resizeGrip(Call&) { ed_.relayoutPart().freeResize(); }

void S::setupPage(Call& call) {
    // The page's state is taken from the editor and the case toggles it; call.x matters only for
    // the kick button below.
    const bool shown = ed_.isSetupShown();
    // A kick button already showing the page's state changes nothing.
    if (dynamic_cast<VSTGUI::CKickButton*>(call.control) && call.x == (shown ? 1.0 : 0.0)) return;
    ViewSettings& v = ed_.viewSettings();
    // The setup page needs the full layout: opening it from the keyboard-only
    // layout switches over, and closing it switches back.
    if ((shown && v.lastUILayoutMode.load() == 1) || (!shown && v.uiLayoutMode.load() == 1)) {
        // The two modes change places, so the same swap serves both directions. With mode 1 and
        // last mode 0, opening the page gives 0 and 1; on closing, the last mode of 1 leads here
        // again and restores 1 and 0.
        const int mode = v.uiLayoutMode.load();
        v.uiLayoutMode.store(v.lastUILayoutMode.load());
        v.lastUILayoutMode.store(mode);
        ed_.requestRelayout();
    } else {
        // Records the unchanged mode, so that closing the page later finds no last mode of 1 and
        // does not switch the layout.
        v.lastUILayoutMode.store(v.uiLayoutMode.load());
    }
    ed_.setParameter(guiTag("kGUISetup"), shown ? 0.0f : 1.0f);
}

void S::presetMenu(Call& call) {
    // The priority adjusters settle before a preset changes the state; the
    // menu's trailing entries other than load (0) and save (3) change nothing.
    auto* menu = dynamic_cast<COptionMenu*>(call.control);
    // The fixed entries stand at the end of the menu. With 20 entries and 5 fixed ones, first is
    // 15: a choice of 15 has offset 0, 18 has offset 3, and 4 has a negative offset and is
    // therefore a preset.
    const int trailing = ed_.fixedPresetEntryCount();
    const long first = menu ? menu->getNbEntries() - trailing : 0;
    const long offset = long(call.x) - first;
    const bool command = menu && ed_.isFrameworkPresetMenu(menu) && offset >= 0;
    // Settles for load, for save and for everything that is not a fixed command, which includes a
    // control that is no menu at all.
    if (!command || offset == 0 || offset == 3) postSettle();
    // This case only prepares the state; handle returns false, so the choice itself is carried out
    // by the caller.
    call.forward = true;
}

// The row number is the plain scale index, so the setter for plain values is used and nothing is
// normalised.
void S::scaleListRow(Call& call) { engine().params().setParameterPlainGrouped(kScale, float(call.x)); }

// The list hands over its pending entry with 531; an entry offered before it
// (tests, the editor's own commands) goes first.
void S::scaleListEdit(Call&) {
    views::ScaleList* list = ed_.scaleList();
    if (!list) return;
    // Moving the offered entry out leaves readyListEdit_ empty, so it is used once. The list's own
    // pending entry is not asked for on that occasion and waits for the next call.
    std::unique_ptr<ScaleListEDLEntry> entry = readyListEdit_ ? std::move(readyListEdit_) : list->takePendingEntry();
    if (!entry) return;
    // The list keeps the generator of a new generated scale beside its entry.
    if (entry->action == ScaleListEDLEntry::kInsertDefaultCreator && entry->positions.empty() &&
        list->getCommands().pendingCreator() >= 0)
        entry->positions.push_back(list->getCommands().pendingCreator());
    // Settling precedes the list edit because an insertion or removal can shift the scale indices
    // that pending adjuster changes refer to.
    postSettle();
    postListEdit(std::move(entry));
}

// A removal first corrects the macros that would point past the end of the shorter list, a new
// generated scale is posted as a group that also opens its generator, and every other action is
// posted unchanged.
void S::postListEdit(std::unique_ptr<ScaleListEDLEntry> entry) {
    if (!entry) return;
    EngineFace& p = engine();
    if (entry->action == ScaleListEDLEntry::kRemove) {
        const int n = p.scaleReads().getNumScales();
        int k = 0;
        // Positions outside the list are not counted, and the cap below keeps the number of
        // remaining scales from going negative. With 5 scales and positions 1, 3 and 9, k is 2 and
        // remaining is 3.
        for (int32_t i : entry->positions) k += i >= 0 && i < n ? 1 : 0;
        k = std::min(k, n);
        const int remaining = n - k;
        bool grouped = false;
        // Moves morph and drift scales at or beyond the new end to the last remaining scale: with
        // 3 remaining, an index of 4 becomes 2 and an index of 1 is left alone. The second
        // argument is the scale the macros belong to, or -1 for the global list.
        auto retarget = [&](const MacroListRef& list, int scale) {
            std::vector<std::pair<int, std::pair<int, int>>> targets; // macro, (morph scale, drift scale)
            {
                // The indices are copied out inside this block, so the lock taken here is released
                // before any entry is posted below.
                LockedMacros macros = list.lock();
                for (int m = 0; m < macros->count(); ++m)
                    targets.push_back({m, {macros->at(m)->scaleIndex, macros->at(m)->driftScale}});
            }
            for (const auto& [m, t] : targets) {
                // Negative values stand for something other than a scale index and never pass
                // these tests, because remaining is at least 0.
                const bool morph = t.first >= remaining, drift = t.second >= remaining;
                if (!morph && !drift) continue;
                // The undo group is opened by the first macro that needs a change. The flag is
                // shared by all calls of the lambda, so the group is opened at most once, and a
                // removal that touches no macro is posted without one.
                if (!grouped) p.edits().beginUndoGroup();
                grouped = true;
                // With every scale gone, remaining - 1 would be -1, which is no scale. The morph
                // is set to 0 through two parameters instead, and they travel in one group entry.
                if (morph && k == n) {
                    auto group = makeEDLGroupEntry();
                    group->entries.push_back(makeMacroParamEDLEntry(scale, m, guiTag("kMacroScaleMorphFixedScale"), 0));
                    group->entries.push_back(makeMacroParamEDLEntry(scale, m, guiTag("kMacroScaleMorphScale"), 0));
                    post(std::move(group));
                } else if (morph) {
                    post(makeMacroParamEDLEntry(scale, m, guiTag("kMacroScaleMorphScale"), remaining - 1));
                }
                // The drift scale is tested apart from the morph scale, since one macro may need
                // both corrected. When no scale is left it receives -3, not an index.
                if (drift) {
                    // Undoable like the morph entries, so that undoing the removal brings the drift scale back.
                    post(makeMacroParamEDLEntry(scale, m, guiTag("kMacroTransposeDriftScale"),
                                                k == n ? -3 : remaining - 1));
                }
            }
        };
        // The global macros come first, then the lists of all present scales, including those
        // about to be removed; their indices are still valid because the removal has not been
        // posted yet.
        retarget(p.readouts().globalMacroList(), -1);
        for (int i = 0; i < n; ++i)
            if (ScaleRef s = p.scaleReads().getScale(i)) {
                // The scale stays locked around its list's retargeting.
                auto held = s.lock();
                retarget(s.macroList(), i);
            }
        // The removal follows the macro entries, so no macro points past the end once the list
        // shrinks. It is still inside the undo group, which keeps the removal and the corrections
        // together as one undo step.
        post(std::move(entry));
        if (grouped) p.edits().endUndoGroup();
        return;
    }
    if (entry->action == ScaleListEDLEntry::kInsertDefaultCreator) {
        // Remembers the scale that was current before the new one is inserted. importScaleFile
        // sets this back to -1 when it leaves the generator.
        generatorModeScale = currentScale();
        // Index and generator are read before the entry is moved into the group, after which the
        // pointer is empty. An entry without positions selects generator 0.
        const int scale = entry->index;
        const int generator = int(entry->positions.empty() ? 0 : entry->positions.front());
        auto group = makeEDLGroupEntry();
        // The order inside the group matters: the next two entries address the scale at this
        // index, which is the new one only after the insertion.
        group->entries.push_back(std::move(entry));
        group->entries.push_back(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kCreatorSelect, scale, generator, 0, 0, 1));
        group->entries.push_back(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, scale, -1, 0, 0, 1));
        post(std::move(group));
        return;
    }
    post(std::move(entry));
}

// ---- the scale list's file menu ----

void S::scaleListFileButton(Call& call) {
    COptionMenu* m = menu(guiTag("kScaleListFileMenu"));
    // popup gives the hold up, so the menu opens only while the hold is still there to be
    // released; a value of 0 opens nothing.
    if (m && call.x != 0.0 && call.hold.held()) popup(call, m);
}

// The heading's "+" opens the list's own insert menu, as its "+" row does.
void S::scaleListInsertButton(Call& call) {
    views::ScaleList* list = ed_.scaleList();
    if (!list || call.x == 0.0) return;
    CPoint at;
    // If the frame is not a CGFrame, the point keeps its default value and the menu is opened
    // there.
    if (auto* cg = dynamic_cast<CGFrame*>(ed_.getFrame())) at = cg->getCurrentMouseLocation();
    call.hold.release();
    list->openInsertMenuAtEnd(at);
}

namespace {

// Judges by the extension alone, ignoring case. A dot before the last slash belongs to a folder,
// so "/a.b/scale" has no extension and fails, while "/a/x.SCL" passes and "/a/x.scl.txt" does not.
bool isScaleFile(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const char* ext = path.c_str() + dot + 1;
    return !strcasecmp(ext, "RoredoRuzod") || !strcasecmp(ext, "tun") || !strcasecmp(ext, "scl");
}

} // namespace

// Choice 0 replaces all scales with the files of a folder, 1 saves all scales to a folder and 3
// exports all of them to the locations in the preferences. Other choices do nothing.
void S::scaleListFileMenu(Call& call) {
    const int choice = int(call.x);
    // A reference to the remembered folder, so the assignment further down updates what the next
    // dialog starts with. Cancelling the dialog returns before that and keeps the old folder.
    std::string& scales = getScalesPresetFolder(ed_.getProductName());
    if (choice == 0 || choice == 1) {
        // A modal dialog may stay open for long, so the worker is let go first.
        call.hold.release();
        char chosen[kMaxPathBytes + 1] = {};
        const char* title = choice == 0 ? "Select folder to import" : "Choose destination";
        if (!askFolderPath(ed_.getFrame(), title, scales.c_str(), chosen, sizeof chosen) || !chosen[0]) return;
        const std::string folder = withSlash(chosen);
        scales = folder;
        if (choice == 1) {
            std::vector<int> all;
            for (int i = 0; i < engine().scaleReads().getNumScales(); ++i) all.push_back(i);
            ed_.scaleFiles().saveScalesToFolder(folder, all);
            return;
        }
        std::vector<std::string> names;
        listFolder(folder.c_str(), names, false);
        std::vector<std::string> files;
        for (const std::string& name : names) {
            // Entries may come as bare names or as paths; only a name without a slash gets the
            // folder put in front.
            const std::string path = name.find('/') == std::string::npos ? folder + name : name;
            if (isScaleFile(path)) files.push_back(path);
        }
        // Leaving here keeps the present scales when the folder holds nothing to import, because
        // the group below begins by removing them all.
        if (files.empty()) return;
        // Natural order puts "Scale 2" before "Scale 10". Sorting comes before the cut to
        // kMaxScales, so the surplus is taken from the end of that order and does not depend on
        // how the folder was listed.
        std::sort(files.begin(), files.end(),
                  [](const std::string& a, const std::string& b) { return naturalLess(a.c_str(), b.c_str()); });
        if (files.size() > std::size_t(kMaxScales)) files.resize(kMaxScales);
        auto remove = makeScaleListEDLEntry(ScaleListEDLEntry::kRemove);
        for (int i = 0; i < engine().scaleReads().getNumScales(); ++i) remove->positions.push_back(i);
        // The entry lists every scale, so it has to state that emptying the list is intended; the
        // insertion in the same group fills it again.
        remove->allowRemoveAll = 1;
        auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertFiles);
        // The positions run from 0, one for each file, and must be filled before files is moved
        // away on the next step, as its size is used here.
        for (std::size_t i = 0; i < files.size(); ++i) insert->positions.push_back(int32_t(i));
        insert->sources = std::move(files);
        insert->editorFlag = 1;
        auto group = makeEDLGroupEntry();
        group->entries.push_back(std::move(remove));
        group->entries.push_back(std::move(insert));
        post(std::move(group));
        return;
    }
    if (choice == 3) bulkExport(call, true);
}

void S::scaleListImport(Call& call) {
    // Values from the number of scales upward name no existing scale and are ignored.
    if (call.x < engine().scaleReads().getNumScales()) importScaleFile(call, int(call.x));
}

// Loads one chosen file into the scale at target. Settling, leaving the generator and loading are
// posted in that order, and a file of another type only raises an alert.
void S::importScaleFile(Call& call, int target) {
    call.hold.release();
    std::string& scales = getScalesPresetFolder(ed_.getProductName());
    VstFileType types[3] = {importFileTypes()[0], importFileTypes()[1], importFileTypes()[2]};
    char chosen[kMaxPathBytes + 1] = {};
    if (!askOpenFile(ed_.getFrame(), "Select file to import", scales.c_str(), chosen, sizeof chosen, types, 3) ||
        !chosen[0])
        return;
    const std::string path = chosen;
    if (isScaleFile(path)) {
        postSettle();
        auto group = makeEDLGroupEntry();
        // An active scale with a cache is in generator mode, which has to be cancelled before the
        // load. Both entries share one group, so the load is not applied without the exit.
        if (engine().scaleReads().getActiveScale()->hasScaleCache()) {
            group->entries.push_back(
                makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kExitScaleCreatorCancel, currentScale(), -1, 0, 0, 1));
            generatorModeScale = -1;
        }
        auto load = makeScaleListEDLEntry(ScaleListEDLEntry::kLoad);
        load->index = target;
        load->sources = {path};
        group->entries.push_back(std::move(load));
        post(std::move(group));
    } else {
        Alerts::instance().add("Sorvane Zirade", "File type not recognised.");
    }
    // Reached for a refused file as well, so the next dialog starts where the user last looked; a
    // cancelled dialog has returned earlier.
    assignFolderOf(scales, chosen);
}

// ---- exports ----

std::vector<S::ExportCopy> S::exportCopies(const std::string& folder, const std::vector<int>& indices) const {
    // Copies the scales at the given indices and gives each a path without extension. Since the
    // copies are independent of the engine, files can be written from them later with no scale
    // locked.
    std::vector<ExportCopy> out;
    std::vector<std::string> names;
    for (int i : indices) {
        ScaleRef scale = engine().scaleReads().getScale(i);
        // A missing scale is skipped before either list grows, so names and out stay the same
        // length.
        if (!scale) continue;
        std::shared_ptr<const Scale> copy;
        {
            // The block limits the lock to the copying of this one scale.
            auto s = scale.lock();
            copy = std::make_shared<const Scale>(*s);
        }
        // The safe name keeps "../x" inside the folder.
        names.push_back(copy->getFileSafeName());
        out.push_back({std::string(), std::move(copy)});
    }
    // A name met before, or one a numbered name already took, gets the next free number.
    names = views::distinctExportNames(names);
    // Pairs by position, which relies on distinctExportNames returning one name for each input in
    // the same order.
    for (std::size_t i = 0; i < out.size(); ++i) out[i].stem = withSlash(folder) + names[i];
    return out;
}

// Format 0 writes a .tun file, 1 a .scl file and 2 a .kbm with a .scl beside it. Other numbers,
// which the preferences may hold, write nothing.
void S::writeExport(const ExportCopy& copy, int format, std::vector<std::string>& failed) {
    auto write = [&](const std::string& path, bool (Scale::*writer)(const std::string&) const) {
        // A failed write is noted and the export goes on, so one bad path does not stop the
        // remaining files.
        if (!((*copy.scale).*writer)(path)) failed.push_back(path);
    };
    switch (format) {
    case 0: write(copy.stem + ".tun", &Scale::writeTunFile); break;
    case 1: write(copy.stem + ".scl", &Scale::writeSclFile); break;
    case 2:
        write(copy.stem + ".kbm", &Scale::writeKbmFile);
        write(copy.stem + ".scl", &Scale::writeSclFile);
        break;
    default: break;
    }
}

// Gathers all failed paths into a single alert instead of one for each file, and stays silent when
// there are none.
void S::alertFailures(const std::vector<std::string>& failed) {
    if (failed.empty()) return;
    std::string text = "Failed to write to the files\n";
    for (const std::string& f : failed) text += f + "\n";
    Alerts::instance().add("Sorvane Zirade : File Access Error",
                           text + "This is often due to permissions settings\nYour data has not been saved");
}

// Writes either all scales or just the active one to every stored location, without asking for a
// folder. Without preferences or usable locations nothing happens, and the hold is not released.
void S::bulkExport(Call& call, bool allScales) {
    GlobalPreferences* prefs = ed_.preferences();
    if (!prefs) return;
    struct Location {
        std::string path;
        int format;
    };
    std::vector<Location> locations;
    {
        // The locations are copied into plain strings and numbers, so the JSON list is needed only
        // within this block. Entries lacking a format or a non-empty path are skipped.
        JsonPtr list = prefs->getValueItem("ExportLocations");
        if (list && jsonKind(list.get()) == JsonArray)
            for (const JsonNode* n = list->child; n; n = n->next) {
                const JsonNode* path = jsonGetObjectItem(n, "path");
                const JsonNode* format = jsonGetObjectItem(n, "format");
                if (!path || !format || jsonKind(path) != JsonString || !path->valueString || !path->valueString[0])
                    continue;
                locations.push_back({path->valueString, int(format->valueDouble)});
            }
    }
    if (locations.empty()) return;
    std::vector<int> indices;
    if (allScales)
        for (int i = 0; i < engine().scaleReads().getNumScales(); ++i) indices.push_back(i);
    else
        indices.push_back(engine().scaleReads().getActiveScaleIndex());
    std::vector<std::pair<std::vector<ExportCopy>, int>> jobs;
    // Each location gets its own set of copies, because the paths contain its folder. All sets are
    // made before the hold is released, so every location receives the same state of the scales.
    for (const Location& l : locations) jobs.push_back({exportCopies(l.path, indices), l.format});
    // The copies are taken: the worker may run while the files are written.
    call.hold.release();
    std::vector<std::string> failed;
    for (const auto& [copies, format] : jobs)
        for (const ExportCopy& c : copies) writeExport(c, format, failed);
    alertFailures(failed);
}

void S::scaleListExport(Call& call) {
    if (!ed_.getFrame()) return;
    const int format = int(call.x);
    // The format is checked before the hold is released and the dialog shown, so an unknown entry
    // has no effect.
    if (format < 0 || format > 2) return;
    call.hold.release();
    // Format 0 has its own remembered folder, while 1 and 2 share the other, as both write .scl
    // files.
    std::string& remembered = format == 0 ? getTunExportFolder() : getSclExportFolder();
    char chosen[kMaxPathBytes + 1] = {};
    if (!askFolderPath(ed_.getFrame(), "Choose destination", remembered.c_str(), chosen, sizeof chosen) || !chosen[0])
        return;
    const std::string folder = withSlash(chosen);
    std::vector<int> all;
    for (int i = 0; i < engine().scaleReads().getNumScales(); ++i) all.push_back(i);
    std::vector<std::string> failed;
    // The hold is already released here, so it is the lock taken inside exportCopies that keeps
    // each copy consistent.
    for (const ExportCopy& c : exportCopies(folder, all)) writeExport(c, format, failed);
    alertFailures(failed);
    // The folder is remembered even if some files failed, but not after a cancelled dialog.
    remembered = folder;
}

// ---- the context menu and MIDI selection ----

void S::scaleListContextMenu(Call& call) {
    COptionMenu* m = menu(guiTag("kScaleListMenu"));
    if (!m || call.x == 0.0) return;
    COptionMenu* midi = m->getSubMenu(0);
    if (!midi) return;
    // The first sub-menu of the MIDI menu serves the active scale and is rebuilt at each opening,
    // so it shows the current assignment.
    ed_.menus().buildScaleMidiMenu(midi->getSubMenu(0), false);
    // The morph menu of the previous opening goes; one comes back only while a morph macro exists.
    if (midi->getNbEntries() > 1) midi->removeEntry(1);
    bool morph = false;
    // The global macros are asked first, and the active scale's own macros only if none of those
    // morphs. The lock is a temporary that ends with this statement, so it is not held when the
    // scale is locked below.
    morph = engine().readouts().lockGlobalMacros()->hasActiveScaleMorph();
    if (ScaleRef active = engine().scaleReads().getActiveScale(); !morph && active) {
        // The scale's lock before its macros', as the engine takes them.
        auto scale = active.lock();
        morph = active.lockMacros()->hasActiveScaleMorph();
    }
    if (morph) {
        auto* sub = new ValueMenu(&ed_, guiTag("kScaleListMenuMidiMorphScale"), kOwnChecks);
        ed_.menus().buildScaleMidiMenu(sub, true);
        addSubMenu(midi, sub, "Morph scale select");
    }
    popup(call, m);
}

// Type and both words always travel together, so a caller changing one of them has to pass the
// current values of the others again.
void S::postScaleMidi(bool morph, int type, int v, int d) {
    post(makeScaleSelectMidiEDLEntry(morph ? 1 : 0, type, v, d));
}

// Serves three learns of one parameter: source for the scale selection itself, and otherwise the
// increment (offset 6) or the decrement (offset 9).
void S::scaleMidiLearn(Call& call, bool morph, bool source) {
    const int parameter = morph ? kMorphScale : kScale;
    const int offset = call.tag - (morph ? guiTag("kScaleListMenuMidiMorphScale") : guiTag("kScaleListMenuMidiScale"));
    const bool increment = offset == 6;
    EditorMenus& menus = ed_.menus();
    MIDIMap& map = ed_.midiMap();
    // Learn commands go through the editor's valueChanged as if a control with the learn tag had
    // moved; 2 starts a learn and 0 ends it.
    auto sendLearn = [&](int value) {
        CTagUpdate learn(guiTag("kGUIMIDILearn"), float(value));
        ed_.valueChanged(&learn);
    };
    auto cancel = [&] {
        // A learn running for another parameter is left alone.
        if (map.getLearnTag() != parameter) return;
        menus.setPendingScaleSelectLearn(0);
        sendLearn(0);
        map.setLearnTag(-1);
    };
    auto arm = [&](int which) {
        // The pending number tells the learns apart, as they share one parameter: 1 is the source,
        // 2 the increment and 3 the decrement. It is set before the learn starts, and the macro
        // learn target is cleared so that it does not compete.
        menus.setPendingScaleSelectLearn(which);
        engine().edits().setMacroLearnTarget(-1);
        ed_.setLearnParameter(parameter);
        // "Relearn": the framework starts the learn whatever the tag had.
        ed_.setLearnMenuState(2);
        sendLearn(2);
    };
    const int type = engine().scaleReads().getScaleMidiControl(morph);
    const int v = engine().scaleReads().getScaleMidi(morph);
    const int d = engine().scaleReads().getScaleStepMidi(morph);
    if (source) {
        // The source entry is a toggle: chosen while this parameter is learning, it ends the
        // learn, otherwise it starts one.
        if (map.getLearnTag() == parameter) {
            menus.setPendingScaleSelectLearn(0);
            sendLearn(0);
            map.setLearnTag(-1);
        } else {
            arm(1);
        }
        return;
    }
    // Increment and decrement keep separate learn states, so the editor's menu state is set to the
    // one that belongs to this menu.
    ed_.setLearnMenuState(increment ? menus.incrementLearnState() : menus.decrementLearnState());
    auto* m = dynamic_cast<COptionMenu*>(call.control);
    const char* title = m ? m->getEntry(long(call.x)) : nullptr;
    if (!title) return;
    // The action is picked by the start of the entry's title, so its position in the menu is free
    // and text may follow the word. The comparison is case-sensitive, and a title matching none of
    // the prefixes does nothing.
    auto starts = [title](const char* prefix) { return std::strncmp(title, prefix, std::strlen(prefix)) == 0; };
    if (starts("Cancel learn")) {
        cancel();
    } else if (starts("Learn") || starts("Relearn")) {
        arm(increment ? 2 : 3);
    } else if (starts("Unlearn")) {
        menus.setPendingScaleSelectLearn(0);
        // The increment occupies the upper 16 bits of the step word and the decrement the lower
        // 16; setting all bits of a half clears its assignment. Unlearning the increment turns
        // 0x12345678 into 0xFFFF5678 and leaves the decrement intact.
        const uint32_t bits = increment ? 0xFFFF0000u : 0x0000FFFFu;
        postScaleMidi(morph, type, v, int32_t(uint32_t(d) | bits));
    }
}

void S::scaleMidi(Call& call) {
    const bool morph = call.tag >= guiTag("kScaleListMenuMidiMorphScale");
    // Subtracting the matching base gives both menus the same offsets, so one switch serves the
    // active and the morph scale.
    const int offset = call.tag - (morph ? guiTag("kScaleListMenuMidiMorphScale") : guiTag("kScaleListMenuMidiScale"));
    const int type = engine().scaleReads().getScaleMidiControl(morph);
    const uint32_t v = uint32_t(engine().scaleReads().getScaleMidi(morph));
    const uint32_t d = uint32_t(engine().scaleReads().getScaleStepMidi(morph));
    // Negative values become 0 before the conversion to unsigned, which would otherwise make them
    // huge.
    const uint32_t x = uint32_t(std::max(0, int(call.x)));
    // Clears one field of the word and puts the value in, cut to the width of the field. With
    // shift 8, bits 0xFF and value 0x56, 0x1234 becomes 0x5634.
    auto replace = [](uint32_t word, int shift, uint32_t bits, uint32_t value) {
        return (word & ~(bits << shift)) | ((value & bits) << shift);
    };
    switch (offset) {
    case 0: // the source menu
        // Entry 2 selects type 6 and entry 5 type 0, both with an empty source word; the step word
        // d is kept, so the increment and decrement assignments survive. Entry 5 also drops a
        // pending learn.
        if (int(call.x) == 2) postScaleMidi(morph, 6, 0, int32_t(d));
        else if (int(call.x) == 4) scaleMidiLearn(call, morph, true);
        else if (int(call.x) == 5) {
            ed_.menus().setPendingScaleSelectLearn(0);
            postScaleMidi(morph, 0, 0, int32_t(d));
        }
        break;
    // Flips the top bit only, so choosing the entry again restores the old word.
    case 1: postScaleMidi(morph, 5, int32_t(v ^ 0x80000000u), int32_t(d)); break;
    // The field is 15 bits wide, covering bits 16 to 30, and so spares the top bit that the case
    // above toggles.
    case 2: postScaleMidi(morph, 5, int32_t(replace(v, 16, 0x7FFF, x)), int32_t(d)); break;
    case 3: postScaleMidi(morph, 5, int32_t(replace(v, 0, 0xFF, x)), int32_t(d)); break;
    case 4: postScaleMidi(morph, 5, int32_t(replace(v, 8, 0xFF, x)), int32_t(d)); break;
    // Only the low 7 bits are kept, so the number stays within 0 to 127.
    case 5: postScaleMidi(morph, 3, int32_t(x & 127), int32_t(d)); break;
    case 6:
    case 9: scaleMidiLearn(call, morph, false); break;
    case 7:
    case 8:
    case 10:
    case 11: {
        // Values above 127 are dropped here and not cut down, so the assignment stays as it was.
        if (x > 127) break;
        // Indexed by offset: 7 and 8 reach the two bytes of the increment half, 10 and 11 those of
        // the decrement half. Offset 8 with x 64 turns 0x11223344 into 0x11403344. The other
        // places are fillers that this case does not read.
        static constexpr int kShift[12] = {0, 0, 0, 0, 0, 0, 0, 24, 16, 0, 8, 0};
        postScaleMidi(morph, type, int32_t(v), int32_t(replace(d, kShift[offset], 0xFF, x)));
        break;
    }
    default: break;
    }
}

} // namespace zirade
