/*
 * Builds the setup page's own controls and carries changes between them, the stored preferences,
 * the edit log and the editor's views. An edited control reaches changed(), which turns its tag
 * into an item index and stores, posts or caches the value; items it does not know go on to the
 * framework. apply() reads the items into members and only flags the view work, which idle()
 * carries out later. Port selections asked for on other threads wait under portMutex_ for the same
 * idle() call.
 */
#include "tuning-source/editor/prefs/EditorPreferences.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/MidiPortSelectControl.h"
#include "Libraries/Widgets/MidiPortSelectMenu.h"
#include "Libraries/Widgets/MidiPortSource.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/TextBlocks.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/roundEdgedFrame.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/DirtyMarks.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/elements/ElementColours.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ExportLocationTable.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/LineGraph.h"

using namespace VSTGUI;

namespace zirade {

namespace {

using elementcolours::fromWord;

// These arrays are indexed by Port, so their order must follow that enum.
constexpr const char* kPortItems[EditorPreferences::kPortCount] = {"Grid Controller In", "Grid Controller Out",
                                                                   "Grid Controller MIDI Out"};
// The fixed entry of each port menu, which is also the slot's starting name and the fallback when
// no name is stored.
constexpr const char* kPortNone[EditorPreferences::kPortCount] = {"NONE", "NONE", "HOST"};
constexpr int32_t kPortSetup[EditorPreferences::kPortCount] = {ControllerSetupEDLEntry::kGridIn,
                                                               ControllerSetupEDLEntry::kGridOut,
                                                               ControllerSetupEDLEntry::kMidiOut};
// 50 cents as a ratio: 1200 * log2 of it is 50.
constexpr double kDefaultSnapError = 1.029302236643492;
// Half a cent: what an unset snap error shows.
constexpr double kShownUnsetSnapError = 1.000288853;

// Item names and option texts are compared without regard to case.
bool is(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The control value of a ratio on the cents law of the snap error.
float snapErrorValue(double ratio) { return float((1200.0 * std::log2(ratio) - 0.01) / 1199.99); }
// The inverse of snapErrorValue(): 0 gives 0.01 cents, and 1 gives 1200 cents, the ratio 2.
double fromCentsLaw(double v) { return std::exp2((v * 1199.99 + 0.01) / 1200.0); }

// A header frame with its caption, as both sections have it.
roundEdgedFrame* header(CViewContainer* page, const CRect& r, const char* caption, const TTFont* font) {
    auto* frame = new roundEdgedFrame(r, nullptr, -1, fromWord(0xFF402E16), fromWord(0xFF20170B), 1, 2);
    frame->addView(new CStaticTextLabel(CRect(11, 0, 267, 26), caption, font, 0, int(widgets::smallFontSize),
                                        0xFFBE8F57));
    page->addView(frame);
    return frame;
}

// A table frame holding a table container; the container is returned.
nTableContainer* tableFrame(CViewContainer* page, const CRect& r, CControlListener* headingListener,
                            const TTFont* font) {
    auto* frame = new roundEdgedFrame(r, nullptr, -1, fromWord(0xFF402E16), fromWord(0xFF0D0B09), 1, 2);
    auto* container =
        new nTableContainer(CRect(0, 0, 392, 100), nullptr, -1, headingListener, font, 25.0f, 4.0f, fromWord(0xFF402E16));
    frame->addView(container);
    page->addView(frame);
    return container;
}

} // namespace

// The system's ports, asked for only when a menu first lists them.
class EditorPreferences::LazyPorts : public MidiPortSource {
public:
    LazyPorts(PlugEd& ed, bool output) : ed_(ed), output_(output) {}
    unsigned int getPortCount() override {
        MidiPortSource* s = source();
        return s ? s->getPortCount() : 0;
    }
    std::string getPortName(unsigned int index) override {
        MidiPortSource* s = source();
        return s ? s->getPortName(index) : std::string();
    }

private:
    // Asked again on each call, so building the menus does not touch the system's ports; a null
    // source reads as an empty list.
    MidiPortSource* source() { return output_ ? ed_.midiOutputPorts() : ed_.midiInputPorts(); }
    PlugEd& ed_;
    bool output_;
};

// aboutText() indexes this array up to kAboutLineCount, so the constant in the header must change
// with the number of lines.
const char* const EditorPreferences::kAboutLines[] = {
    "Sorvane Zirade: microtonal scales and tuning for every Sorvane client.",
    "Made by the Sorvane developers. Thanks to everyone who sent scales and reports.",
};

// The default pushEntry keeps a reference to the editor, so the editor must outlive this object
// and any copy of the callback.
EditorPreferences::EditorPreferences(PlugEd& editor)
    : pushEntry([&editor](EDLEntryPtr e) { editor.engine().edits().pushEntry(std::move(e)); }), ed_(editor),
      inPorts_(std::make_unique<LazyPorts>(editor, false)), outPorts_(std::make_unique<LazyPorts>(editor, true)) {
    // Gives portChanged() a name to compare with: selecting the fixed entry first counts as no
    // change and posts nothing.
    for (int p = 0; p < kPortCount; ++p) ports_[p].name = kPortNone[p];
}

EditorPreferences::~EditorPreferences() {
    // Gives up the reference each menu was created with; the slots hold it so that a menu survives
    // the rebuilding of the page.
    for (PortSlot& slot : ports_)
        if (slot.menu) slot.menu->forget();
}

// Needs existing preferences. portChanged() may rely on that, because changed() finds an item name
// only when they are there.
GlobalPreferences& EditorPreferences::prefs() const { return *ed_.preferences(); }

// Returns the first match, or -1 when the item or the preferences are missing.
int EditorPreferences::itemIndex(const char* name) const {
    GlobalPreferences* p = ed_.preferences();
    if (!p) return -1;
    for (int i = 0; i < p->getNumEntries(); ++i) {
        const auto n = p->getEntryName(i);
        if (n && is(*n, name)) return i;
    }
    return -1;
}

void EditorPreferences::cacheValue(int index, float value) { ed_.cachePreferenceValue(index, value); }

CView* EditorPreferences::createControl(int index, const CRect& rect, CControlListener* listener, long tag,
                                        CFrame* frame, float colonX) {
    GlobalPreferences* p = ed_.preferences();
    const auto name = p ? p->getEntryName(index) : std::nullopt;
    // Used both for an index without a name and for the items that no branch below claims.
    auto framework = [&] { return ed_.frameworkPreferenceControl(index, rect, listener, tag, frame, colonX); };
    if (!name) return framework();
    const TTFont* font = getFont("Montserrat-Bold");
    // The page the framework builds: the sections go into it.
    auto* page = dynamic_cast<CViewContainer*>(listener);
    const char* n = name->c_str();

    if (is(*name, "Snap Max Error")) {
        if (page) snapPrimesSection(page);
        auto* row = new nQuexTuningControlText(rect, listener, tag, frame, &ed_, font, n, colonX, 5, -1);
        auto* text = dynamic_cast<CTuningTTText*>(row->getControl());
        if (text) {
            text->setSplitNumber(true);
            text->setDefaultValue(snapErrorValue(kDefaultSnapError));
            double shown = kShownUnsetSnapError;
            JsonPtr value = p->getValueItem(n);
            const JsonNode* num = value ? jsonGetObjectItem(value.get(), "num") : nullptr;
            const JsonNode* den = value ? jsonGetObjectItem(value.get(), "den") : nullptr;
            // The stored ratio is used only if both fields exist and the clamped result is
            // positive; otherwise the half cent stays. A ratio of 2 becomes control value 1.
            if (num && den) {
                Ratio r;
                clampMacroInterval(r, num->valueDouble, den->valueDouble);
                if (r.value() > 0) shown = r.value();
            }
            text->setValue(snapErrorValue(shown));
            const double inc = p->getIncrement(index), fine = p->getFineIncrement(index);
            // The fine setting swaps the two drag speeds, so the fine one comes first.
            if (fineAdjust_) text->setDragSpeeds(fine, inc);
            else text->setDragSpeeds(inc, fine);
        }
        // Kept for commaStored() and snapErrorControl(); it is null if the row's control is of
        // another type, and forgetViews() clears it.
        snapError_ = text;
        return row;
    }
    if (is(*name, "Comma Ratio")) {
        auto* row = new nQuexControlText(rect, listener, tag, frame, &ed_, font, n, 6, nullptr, false, 0, 0, colonX,
                                         guiTag("kCommaRatioMenu"), widgets::standardFontSize);
        if (auto* menu = dynamic_cast<CTTText*>(row->getControl())) {
            menu->setSplitNumber(false);
            menu->setDisabledColour(0xFF8BAFC6);
        }
        if (!page) return row;
        const double mid = (rect.left + rect.right) / 2;
        // Lies over the right half of the row: for a rect from 100 to 300 it starts at 200. It
        // stays disabled until openCommaMenu() enables it for typing.
        auto* custom = new CTuningTTText(CRect(mid, rect.top, rect.right, rect.top + 20), &ed_,
                                         guiTag("kCustomCommaRatio"), &ed_, font, 0, 12, 0xFF8BAFC6, 0xFF4CA0DF, 1.0,
                                         0.1);
        custom->setSplitNumber(false);
        custom->setDisabled(true);
        customComma_ = custom;
        page->addView(custom);
        return row;
    }
    if (is(*name, "Accidental Labelling")) {
        auto* row = new nQuexControlText(rect, listener, tag, frame, &ed_, font, n, 13, nullptr, false, 0, 0, colonX,
                                         -1, widgets::standardFontSize);
        int32_t value = 26;
        // Set again on failure, so 26 holds whatever getInt() may have left in the variable.
        if (!p->getInt(n, value)) value = 26;
        if (auto* c = dynamic_cast<CControl*>(row->getControl())) c->setValue(float(value));
        return row;
    }
    for (int port = 0; port < kPortCount; ++port)
        if (is(*name, kPortItems[port])) {
            // The row can be built before applyToViews() has made the menus. Without an open frame
            // the slot's menu stays null.
            makePortMenus();
            return new MidiPortSelectControl(rect, tag, frame, &ed_, font, n, colonX, ports_[port].menu);
        }
    // No return here: the section is added to the page, while the item's own row still comes from
    // the framework.
    if (is(*name, "Default Export Format") && page) exportLocationsSection(page);
    return framework();
}

void EditorPreferences::snapPrimesSection(CViewContainer* page) {
    const TTFont* font = getFont("Montserrat-Bold");
    roundEdgedFrame* top = header(page, CRect(568, 16, 960, 44), "SNAP PRIMES", font);
    top->addView(new nTTKickButton(CRect(370, 0, 384, 28), &ed_, guiTag("kResetSetupPrimeTable"), font, "\xEF\x83\xA2",
                                   18, 0x426F9B, 0x26282B, 1));
    // Casting the page back to a listener gives the heading events to the object that
    // createControl() received.
    nTableContainer* container = tableFrame(page, CRect(568, 44, 960, 144), dynamic_cast<CControlListener*>(page), font);
    auto* table = new PrimeTable(CRect(0, 25, 392, 100), nullptr, tags::kGUISetupPrimeTable, &ed_, &ed_, font, 22,
                                 &ed_.engine());
    // The page is built after the preferences were applied to the views.
    if (keysAccepted_.load() >= 0) table->setKeysEnabled(keysAccepted_.load() == 1);
    container->setTable(table);
    container->addView(table);
    // changed() and applyToViews() reach the table through this member when the prime limit
    // changes.
    ed_.childViews().setupPrimeTableContainer = container;
}

void EditorPreferences::exportLocationsSection(CViewContainer* page) {
    const TTFont* font = getFont("Montserrat-Bold");
    // Starts below the heights of pages 0 and 1: with 10 items on page 1 this is 48 + 128 + 220 =
    // 396.
    const double y = 48 + pageHeight(0) + pageHeight(1);
    header(page, CRect(568, y, 960, y + 28), "BULK EXPORT LOCATIONS", font);
    nTableContainer* container =
        tableFrame(page, CRect(568, y + 28, 960, y + 128), dynamic_cast<CControlListener*>(page), font);
    auto* table = new ExportLocationTable(CRect(0, 25, 392, 100), nullptr, guiTag("kGUIExportLocationTable"), &ed_, &ed_,
                                          font);
    container->setTable(table);
    container->addView(table);
    ed_.childViews().exportLocationContainer = container;
}

float EditorPreferences::pageHeight(int page) const {
    if (page == 0 || page == 2) return 128.0f;
    if (page == 5) return 93.5f;
    GlobalPreferences* p = ed_.preferences();
    return p ? 22.0f * float(p->countOnPage(page)) : 0.0f;
}

void EditorPreferences::changed(CControl* control) {
    GlobalPreferences* p = ed_.preferences();
    // Tags run on from the first preference tag, so with a first tag of 1000 a control tagged 1003
    // is item 3. A missing control, missing preferences or an index out of range leaves no name,
    // and the framework gets the call.
    const int index = control && p ? int(control->getTag()) - ed_.firstPreferenceTag() : -1;
    const auto name = index >= 0 && index < p->getNumEntries() ? p->getEntryName(index) : std::nullopt;
    if (!name) {
        ed_.frameworkPreferenceChanged(control);
        return;
    }
    const float v = control->getValue();
    const char* n = name->c_str();
    if (is(*name, "Snap Max Error")) {
        JsonPtr value = p->getValueItem(n);
        // An item without both fields is not rewritten; only the cached value follows the control.
        if (value && jsonGetObjectItem(value.get(), "num") && jsonGetObjectItem(value.get(), "den")) {
            JsonNode* ratio = jsonCreateObject();
            // Both number fields: readers take the double.
            jsonAddItemToObject(ratio, "num", jsonCreateNumber(fromCentsLaw(v)));
            // The whole ratio sits in num as a decimal: control value 1 is stored as 2 over 1.
            jsonAddItemToObject(ratio, "den", jsonCreateNumber(1));
            p->setItem(n, ratio);
        }
        cacheValue(index, v);
        return;
    }
    if (is(*name, "Snap Prime Limit")) {
        const int limit = int(v);
        p->setInt(n, limit);
        if (nTable* table = PlugEd::tableOf(ed_.childViews().setupPrimeTableContainer)) {
            // One row fewer than the limit: 5 gives 4 rows, and 0 or 1 gives none.
            table->setRowCount(std::max(0, limit - 1));
            table->requestRebuild(false);
        }
        cacheValue(index, v);
        return;
    }
    if (is(*name, "Comma Ratio")) {
        // Nothing is stored or cached at this point; the choice is made in the menu that opens.
        openCommaMenu();
        return;
    }
    if (is(*name, "Grid Controller Model")) {
        const auto text = p->getValueText(index, int(v));
        // An index without a text is neither posted nor stored, but the control's value is still
        // cached.
        if (text) {
            pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, 0, *text));
            p->setString(n, text->c_str());
        }
        cacheValue(index, v);
        return;
    }
    for (int port = 0; port < kPortCount; ++port)
        if (is(*name, kPortItems[port])) {
            // A port item is finished here even when its menu is missing, so it does not fall
            // through to the framework.
            if (ports_[port].menu) portChanged(Port(port), control, index);
            return;
        }
    ed_.frameworkPreferenceChanged(control);
}

void EditorPreferences::portChanged(Port port, CControl* control, int index) {
    PortSlot& slot = ports_[port];
    const float v = control->getValue();
    // The name comes from the menu's current entry and the index from the control's value, so both
    // must describe the same selection.
    const char* shown = slot.menu->getEntry(slot.menu->getCurrent());
    const std::string name = shown ? shown : kPortNone[port];
    bool changed = false;
    {
        // Comparing and replacing the name form one step under the lock, because portName() may be
        // called from other threads. The lock ends before anything is posted, since std::mutex
        // cannot be taken twice by one thread and a receiver may ask for the name.
        std::lock_guard<std::mutex> lock(portMutex_);
        changed = name != slot.name;
        slot.name = name;
    }
    // While the editor itself re-selects the ports the preferences name, the
    // engine opens them on its own: nothing is posted or stored back.
    if (portSync_) {
        cacheValue(index, v);
        return;
    }
    // The posted index is the control value less 2: value 2 posts 0, and value 0 posts -2. An
    // unchanged name posts nothing, yet is still written to the preferences below.
    if (changed) pushEntry(std::make_unique<ControllerSetupEDLEntry>(kPortSetup[port], int(v) - 2, name));
    prefs().setString(kPortItems[port], name.c_str());
    cacheValue(index, v);
}

std::string EditorPreferences::portName(Port port) const {
    std::lock_guard<std::mutex> lock(portMutex_);
    return ports_[port].name;
}

bool EditorPreferences::requestPortByName(int port, const std::string& name) {
    if (port < 0 || port >= kPortCount || !ports_[port].menu) return false;
    std::lock_guard<std::mutex> lock(portMutex_);
    // One place per port: a second request before the next idle replaces the first.
    requested_[port] = name;
    return true;
}

void EditorPreferences::idle() {
    // Comes first because applyToViews() makes the port menus that the selections below need.
    // Clearing the flag before the work keeps a request that arrives meanwhile for the next idle.
    if (viewsPending_.exchange(false)) applyToViews();
    std::optional<std::string> requested[kPortCount];
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        // The names are moved out under the lock and selected after it is released, because
        // portName() and portChanged() take the same mutex.
        for (int p = 0; p < kPortCount; ++p) requested[p] = std::exchange(requested_[p], std::nullopt);
    }
    for (int p = 0; p < kPortCount; ++p)
        if (requested[p] && ports_[p].menu) ports_[p].menu->selectPortByName(requested[p]->c_str());
    if (!reopenRequested_.exchange(false)) return;
    GlobalPreferences* g = ed_.preferences();
    // Raised only now, so this function does not mark the selections by name above as
    // synchronising; portChanged() posts and stores nothing while it is set.
    portSync_ = true;
    for (int p = 0; p < kPortCount; ++p)
        if (ports_[p].menu) {
            const auto name = g ? g->getString(kPortItems[p]) : std::nullopt;
            // An item without a stored name falls back to the port's fixed entry.
            ports_[p].menu->selectPortByName(name ? name->c_str() : kPortNone[p]);
        }
    portSync_ = false;
}

void EditorPreferences::openCommaMenu() {
    customCommaFlag_ = false;
    COptionMenu* menu = ed_.menus().staticMenu(guiTag("kCommaRatioMenu"));
    if (!menu) return;
    ed_.popupMenuAtMouse(menu);
    // "Custom..." is the menu's last entry.
    const long chosen = menu->getLastResult();
    // With 8 entries only result 7 opens the custom field; a negative result, with nothing chosen,
    // does not.
    if (chosen >= 0 && chosen == menu->getNbEntries() - 1) customCommaFlag_ = true;
    if (customCommaFlag_ && customComma_) {
        // The field is enabled before it gets a double click at its own top-left corner, in place
        // of one from the user. The flag stays up during that call, so customCommaChosen() answers
        // true for code running inside it.
        customComma_->setDisabled(false);
        CPoint corner(customComma_->getViewSize().left, customComma_->getViewSize().top);
        customComma_->onMouseDown(corner, kLButton | kDoubleClick);
    }
    customCommaFlag_ = false;
}

void EditorPreferences::forgetViews() {
    // These pointers do not own their views, so they are only cleared. The port menus stay, as the
    // slots hold their own references.
    snapError_ = nullptr;
    customComma_ = nullptr;
}

void EditorPreferences::commaStored() {
    const int first = ed_.firstPreferenceTag();
    // Tags are turned back into item indexes. A tag still at -1 means apply() has not found the
    // item, and that row is skipped.
    if (commaTag_ >= 0) cacheValue(commaTag_ - first, 0.0f);
    if (snapMaxErrorTag_ >= 0 && snapError_) cacheValue(snapMaxErrorTag_ - first, snapError_->getValue());
}

void EditorPreferences::makePortMenus() {
    if (!ed_.getFrame()) return;
    const TTFont* font = getFont("Montserrat-Bold");
    for (int port = 0; port < kPortCount; ++port) {
        PortSlot& slot = ports_[port];
        // Makes only what is missing, so repeated calls from idle and from the page are harmless
        // to existing menus and their selections.
        if (slot.menu) continue;
        const int index = itemIndex(kPortItems[port]);
        slot.tag = index >= 0 ? ed_.firstPreferenceTag() + index : -1;
        // The grid input lists the input ports; the other two roles share the output list.
        MidiPortSource* source = port == kGridIn ? static_cast<MidiPortSource*>(inPorts_.get()) : outPorts_.get();
        slot.menu = new MidiPortSelectMenu(CRect(0, 0, 0, 0), &ed_, slot.tag, font, source,
                                           [this, port] { return portName(Port(port)); }, kPortNone[port]);
    }
}

void EditorPreferences::apply() {
    GlobalPreferences* p = ed_.preferences();
    if (!p) return;
    const int first = ed_.firstPreferenceTag();
    auto find = [&](int& tag, const char* name) {
        // A tag once found is kept, while one still at -1 is looked up again on each apply().
        if (tag >= 0) return;
        const int i = itemIndex(name);
        if (i >= 0) tag = first + i;
    };
    find(snapPrimeLimitTag_, "Snap Prime Limit");
    find(snapMaxErrorTag_, "Snap Max Error");
    find(snapTenneyTag_, "Snap Max Tenney Height");
    find(snapCompoundTag_, "Snap Compound Limit");
    find(commaTag_, "Comma Ratio");

    if (const auto start = p->getString("Octave Labelling Start")) {
        // "-5" becomes -2 and "3" becomes 0; text that is not a number also gives 0, as atoi does.
        octaveStart_.store(std::clamp(std::atoi(start->c_str()), -2, 0));
        // The keyboard's octave labels read it when the frame looks for dirty views.
        VSTGUI::noteDirtyMark();
        ed_.refreshFlags().macroControlsDirty.tryLock();
    }
    if (const auto adjust = p->getString("Default Tuning Adjust")) {
        fineAdjust_ = is(*adjust, "Fine");
        ed_.refreshFlags().tuningAdjustDirty.tryLock();
    }
    // Any text other than "On" counts as off; a missing item leaves the earlier state, which
    // starts at -1.
    if (const auto keys = p->getString("Accept Keyboard Input")) keysAccepted_.store(is(*keys, "On") ? 1 : 0);
    // Posted on every call that finds a model, whether or not it has changed.
    if (const auto model = p->getString("Grid Controller Model"))
        pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, 0, *model));
    // The processing object applies its preferences on the host's threads
    // too: the views follow at the next idle.
    viewsPending_.store(true);
    if (p->getValueItem("ExportLocations")) ed_.refreshFlags().exportLocationsDirty.tryLock();
}

void EditorPreferences::applyToViews() {
    makePortMenus();
    const ChildViews& v = ed_.childViews();
    const bool fine = fineAdjust_.load();
    if (v.tuningLine) v.tuningLine->setFineByDefault(fine); // not the generator's line
    if (v.lineGraph) v.lineGraph->setFineByDefault(fine);
    if (v.circleGraph) v.circleGraph->setFineByDefault(fine);
    if (nTable* table = PlugEd::tableOf(v.setupPrimeTableContainer)) {
        // Takes the limit from the engine, where changed() uses the control's value; both show one
        // row fewer than the limit.
        table->setRowCount(std::max(0, ed_.engine().snapPreferences().getSnapPrimeLimit() - 1));
        table->requestRebuild(false);
    }
    const int keys = keysAccepted_.load();
    // Until the item has been read, the tables and the frame keep their own keyboard setting.
    if (keys < 0) return;
    // Tables that do not exist at the moment come back null and are passed over;
    // snapPrimesSection() gives the state to its table when it is built later.
    for (nTable* table : {ed_.scaleList<nTable>(), ed_.tuningTable<nTable>(),
                          ed_.primeTable<nTable>(tags::kGUIMacroPrimeTable),
                          ed_.primeTable<nTable>(tags::kGUISetupPrimeTable)})
        if (table) table->setKeysEnabled(keys == 1);
    if (CFrame* frame = ed_.getFrame()) frame->setKeysEnabled(keys == 1);
}

void EditorPreferences::aboutText(CViewContainer* page, const CRect& rect) {
    if (!page) return;
    const TTFont* font = getFont("Montserrat-Bold");
    for (int i = 0; i < kAboutLineCount; ++i) {
        // Rows are 22 apart after a margin of 6: a rectangle starting at 100 puts the two lines at
        // 106 and 128.
        const double top = rect.top + 6 + 22.0 * i;
        page->addView(new nTextDisplay(CRect(rect.left + 32, top, rect.right, top + 22), -1, kAboutLines[i], font,
                                       widgets::smallFontSize, false, true, 0xFF808080));
    }
}

} // namespace zirade
