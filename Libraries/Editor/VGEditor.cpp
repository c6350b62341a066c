/*
 * Runs an effect's editor window: it opens a frame, fills it with views from an XML layout and
 * carries values between controls and effect. After createFrame, buildFromXml makes the views and
 * collectControls lists them in two parallel vectors, controls and tags, which the lookups by tag
 * search. Edits leave through valueChanged; values to show arrive through setParameter. setRunLoop
 * hooks X11 events to a loop and so needs an open frame. close first detaches the loop, then drops
 * the alert presenter, the frame and the lists.
 */
#include "Libraries/Editor/VGEditor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Editor/CGFrame.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/iZoomedFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/StockControls.h"
#include "platform/kits/Xml.h"
#include "platform/vst2/AudioEffectX.h"
#include "platform/vst3/EmbeddedResources.h"
#include "platform/gui/x11/X11Alert.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/X11MenuDriver.h"
#include "platform/os/RunLoop.h"

using namespace VSTGUI;

namespace {
int liveEditors = 0; // written on the main thread only
VGEditor* alertEditor = nullptr; // the windowed editor that shows alerts (main thread)
}

bool VGEditor::frameHooksEnabled = false;
FrameFactory VGEditor::frameFactoryHook = nullptr;
BitmapDrawHook VGEditor::bitmapDrawHook = nullptr;

int VGEditor::editorCount() { return liveEditors; }

VGEditor::VGEditor(AudioEffect* e) : AEffGUIEditor(e) {
    // ERect lists top, left, bottom, right, so this is 992 wide and 702 high. rect keeps the
    // layout's own size, while hostRect is what getRect reports and may differ after resizeFrame.
    rect = ERect{0, 0, 702, 992};
    hostRect = rect;
    ++liveEditors;
}

VGEditor::~VGEditor() {
    if (frameDelegate) {
        frameDelegate->message(2, 0);
    }
    clearControls();
    // The caches are shared by the editors, so only the last one to go releases them, after its
    // own controls are cleared.
    if (--liveEditors == 0) {
        releaseResourceCaches();
    }
}

void VGEditor::setDefaultSize(int width, int height) {
    // Height comes before width in ERect, and both must fit in 16 bits. An open frame is not
    // resized here.
    rect = ERect{0, 0, int16_t(height), int16_t(width)};
    hostRect = rect;
}

// Hands out a pointer into this object, so it is valid only while the editor lives, and its
// contents change with later resizes.
bool VGEditor::getRect(ERect** r) {
    *r = &hostRect;
    return true;
}

void VGEditor::close() {
    // Comes first because the loop's callbacks capture this editor and must not run while it is
    // being taken down.
    setRunLoop(nullptr);
    // A later editor may have taken over the alerts; its presenter must then stay.
    if (alertEditor == this) {
        alertEditor = nullptr;
        Alerts::instance().setPresenter(nullptr);
    }
    opened = 0;
    if (frame) {
        // Focus is given up while the views still exist, before the frame's reference is dropped.
        frame->setFocusView(nullptr);
        frame->forget();
        frame = nullptr;
    }
    clearControls();
    hostRect = rect;
    AEffGUIEditor::close();
}

void VGEditor::idle() {
    if (frame) {
        AEffGUIEditor::idle();
    }
}

bool VGEditor::onKeyDown(VstKeyCode& key) {
    if (key.virt == VKEY_TAB) {
        return false; // the host keeps Tab
    }
    return AEffGUIEditor::onKeyDown(key);
}

bool VGEditor::onKeyUp(VstKeyCode& key) {
    if (key.virt == VKEY_TAB) {
        return false;
    }
    // The frame answers with a number, where -1 means the key was not used; the caller gets a
    // bool.
    return frame && frame->onKeyUp(key) != -1;
}

void VGEditor::setParameter(int32_t tag, float value) {
    if (!frame) {
        return;
    }
    // Several controls may share a tag, so the search goes on after a match.
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (tags[i] == tag) {
            // The value it already shows leaves the control clean: an idle
            // pass that posts unchanged values then finds nothing to draw.
            const float before = controls[i]->getValue();
            controls[i]->setValue(value);
            // Compares what the control holds after the set, not the value passed in, so a control
            // that limits the value to the one it had also stays clean.
            if (controls[i]->getValue() != before)
                controls[i]->setDirty(true);
        }
    }
}

bool VGEditor::openWithLayout(void* parent, const char* resourceName) {
    systemWindow = parent;
    setKnobMode(2);
    const CRect frameRect(0, 0, rect.right, rect.bottom);
    frame = createFrame(frameRect, parent);
    // No file drops until an editor registers the types it takes.
    if (frame) frame->setDropActive(false);
    // The frame must exist by now: the layout's views are built into it and under its lock.
    loadLayoutResource(resourceName);
    opened = 1;
    return true;
}

bool VGEditor::openWithFrameFlag(void* parent, int flag) {
    // Stored before open because createFrame reads it; only the low eight bits are kept.
    platformViewFlag = uint8_t(flag);
    return open(parent);
}

CColor VGEditor::highlightColour(int colourIndex) {
    static const CColor table[5] = {
        {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}};
    // The shift by one puts index -1 on black and 0 on red; 4 wraps to black again. The second
    // modulo mends C++'s negative remainder: -3 gives -2, then 3, which is green.
    const int i = ((colourIndex + 1) % 5 + 5) % 5; // indices below -1 wrap too
    return table[i];
}

CColor VGEditor::markerColour(int which) {
    return (which & 1) ? CColor{255, 0, 255, 255} : CColor{0, 255, 255, 255};
}

// The map is updated even when no control has the tag, so a highlight set early appears once
// collectControls finds such a control.
void VGEditor::setHighlight(int32_t tag, bool on, int16_t colourIndex) {
    if (on) {
        highlightMap[tag] = colourIndex;
    } else {
        highlightMap.erase(tag);
    }
    // Each search starts after the previous match, which visits all controls with this tag.
    for (int i = findTag(tag, -1); i != -1; i = findTag(tag, i)) {
        if (auto* h = dynamic_cast<CHighlightControl*>(controls[std::size_t(i)])) {
            h->setHighlight(on, highlightColour(colourIndex));
            controls[std::size_t(i)]->setDirty(true);
        }
    }
}

// Markers are not remembered as highlights are, so they must be set again after the views are
// rebuilt.
void VGEditor::setMarker(int32_t tag, bool on, int which) {
    for (int i = findTag(tag, -1); i != -1; i = findTag(tag, i)) {
        if (auto* h = dynamic_cast<CHighlightControl*>(controls[std::size_t(i)])) {
            h->setFrame(on, markerColour(which));
            controls[std::size_t(i)]->setDirty(true);
        }
    }
}

void VGEditor::reapplyHighlights() {
    // setHighlight writes to highlightMap, so the loop runs over a copy.
    const auto copy = highlightMap;
    for (const auto& [tag, index] : copy) {
        setHighlight(tag, true, index);
    }
}

void VGEditor::resizeFrame() {
    if (!frame) {
        return;
    }
    frame->setViewSize(CRect(0, 0, rect.right, rect.bottom));
    // Read back from the frame, which may settle on another size than rect. hostRect is updated
    // before the message, so a getRect call made in response sees the new size.
    const CRect& s = frame->getViewSize();
    hostRect.right = int16_t(s.getWidth());
    hostRect.bottom = int16_t(s.getHeight());
    message(1, 0);
}

namespace {
// The processing object's text calls write at most this many bytes.
constexpr size_t kEffectTextBytes = 256;
} // namespace

void VGEditor::getParameterDisplay(int32_t tag, char* text, size_t capacity, int, int) {
    // The effect's call takes no capacity, so it writes into a full-sized buffer and the copy is
    // cut to the caller's. Without an effect the zeroed buffer gives an empty text.
    char buf[kEffectTextBytes] = {};
    if (effect) effect->getParameterDisplay(tag, buf);
    copyTextCut(text, capacity, buf);
}

float VGEditor::getParameter(int32_t tag) { return effect ? effect->getParameter(tag) : 0.0f; }

void VGEditor::getParameterName(int32_t tag, char* text, size_t capacity) {
    char buf[kEffectTextBytes] = {};
    if (effect) effect->getParameterName(tag, buf);
    copyTextCut(text, capacity, buf);
}

// Unlike the name and display calls, this writes straight into the caller's buffer, which needs
// room for kEffectTextBytes.
void VGEditor::getParameterLabel(int32_t tag, char* text) {
    if (effect) {
        effect->getParameterLabel(tag, text);
    } else if (text) {
        *text = 0;
    }
}

void VGEditor::setParameterText(int32_t tag, const char* text, int) {
    if (effect && text) {
        // The text is taken as the parameter value itself, not as the displayed figure. atof stops
        // at the first character that does not fit, so "0.5 dB" gives 0.5 and text without a
        // leading number gives 0.
        effect->setParameterAutomated(tag, float(std::atof(text)));
    }
}

void VGEditor::valueChanged(CControl* control) {
    if (effect && control) {
        // The automated call also tells the host, so it can record the move; a plain setParameter
        // would not.
        effect->setParameterAutomated(int32_t(control->getTag()), control->getValue());
    }
}

void VGEditor::loadLayoutResource(const char* name) {
    const sorvane::EmbeddedResource* res = name ? sorvane::EmbeddedResources::find(name, "xml") : nullptr;
    if (!res) {
        return;
    }
    buildFromXml(reinterpret_cast<const char*>(res->data), res->size);
}

void VGEditor::buildFromXml(const char* text, std::size_t length) {
    if (!text || length == 0) {
        return;
    }
    sorvane::xml::Document doc;
    doc.parse(text, length); // an error keeps what was read before it
    // Starts empty because there may be no frame to lock. Once taken, the lock is held to the end
    // of the function, so drawing under it never meets a half-built tree or lists that are out of
    // step.
    std::unique_lock<ViewLock> lock;
    if (frame) {
        lock = std::unique_lock<ViewLock>(frame->viewLock());
    }
    if (doc.root()) {
        // Only the root's children become views. With no root, the two steps below still run.
        buildViews(doc.root()->child, frame, frame, this);
    }
    postBuild();
    // Follows postBuild so that views added there are listed too.
    collectControls();
}

void VGEditor::collectControls() {
    clearControls();
    if (auto* root = dynamic_cast<iCGinterface*>(frame)) {
        collectControls(root);
    }
    // Newly built controls know nothing of earlier highlights, so the remembered ones are set
    // again.
    reapplyHighlights();
}

void VGEditor::collectControls(iCGinterface* container) {
    if (!container) {
        return;
    }
    for (CView* view : container->getChildList()) {
        // Each push to controls has its push to tags, which keeps an index valid in both. The two
        // tests are independent: a view that is both a CControl and an iControl is listed twice.
        if (auto* c = dynamic_cast<CControl*>(view)) {
            controls.push_back(c);
            tags.push_back(int(c->getTag()));
        }
        if (auto* ic = dynamic_cast<iControl*>(view)) {
            // The wrapper lets an iControl stand in a list of CControl pointers. This editor owns
            // it through wrappers until clearControls.
            auto* w = new iControlWrapper(view->getViewSize(), ic);
            wrappers.push_back(w);
            controls.push_back(w);
            tags.push_back(int(ic->getTag()));
        }
        if (auto* sub = dynamic_cast<iCGinterface*>(view)) {
            collectControls(sub);
        }
    }
}

// Only the wrappers are released; the other entries belong to the view tree. As controls also
// points to the wrappers, all three lists must be emptied together.
void VGEditor::clearControls() {
    for (iControlWrapper* w : wrappers) {
        w->forget();
    }
    wrappers.clear();
    controls.clear();
    tags.clear();
}

CControl* VGEditor::getControl(int index) {
    if (!frame) {
        return nullptr;
    }
    if (index >= 0 && std::size_t(index) < controls.size()) {
        return controls[std::size_t(index)];
    }
    // An index outside the list is tried as the number of one of the frame's own children, and
    // gives null if that is no control.
    return dynamic_cast<CControl*>(frame->getView(index));
}

int VGEditor::getTag(int index) const {
    return index >= 0 && std::size_t(index) < tags.size() ? tags[std::size_t(index)] : -1;
}

int VGEditor::findTag(int tag, int after) const {
    // An after of -1 starts at 0, because the unsigned conversion wraps and the added 1 brings it
    // back; lower values are raised to -1 first.
    for (std::size_t i = std::size_t(after < -1 ? -1 : after) + 1; i < tags.size(); ++i) {
        if (tags[i] == tag) {
            return int(i);
        }
    }
    return -1;
}

// Reads the first control with the tag; -1 means there is none.
float VGEditor::getValueOfTag(int tag) const {
    const int i = findTag(tag, -1);
    return i < 0 ? -1.0f : controls[std::size_t(i)]->getValue();
}

// Needed after controls change their tags, since the searches use the stored copies. Order and
// length stay as they are.
void VGEditor::refreshTags() {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        tags[i] = int(controls[i]->getTag());
    }
}

CFrame* VGEditor::createFrame(const CRect& r, void* parent) {
    CFrame* f = nullptr;
    // The hook needs both the switch and the function. Without it, a frame with no parent is
    // returned at once and never opened here, while one with a parent gets an X11 backend.
    if (frameHooksEnabled && frameFactoryHook) {
        f = frameFactoryHook(this, r, parent, platformViewFlag);
    } else if (!parent) {
        return new CGFrame(r, parent, static_cast<VSTGUIEditorInterface*>(this), platformViewFlag, this);
    } else {
        f = new CGFrame(r, parent, static_cast<VSTGUIEditorInterface*>(this), platformViewFlag, this,
                        std::make_unique<VSTGUI::x11::X11FrameBackend>());
    }
    // A software frame for a host's window is a child X window of it. When no
    // X server answers it stays closed and draws nowhere; the host keeps running.
    if (!parent || !f || !dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&f->getBackend())) {
        return f;
    }
    if (f->open(parent)) {
        if (!getMenuDriver()) {
            // Popup menus of windowed frames show as X windows (tests may have
            // installed a scripted driver instead).
            static VSTGUI::x11::X11MenuDriver windowMenus;
            setMenuDriver(&windowMenus);
        }
        // Alerts show over the most recently opened window.
        alertEditor = this;
        // Captures nothing and looks up alertEditor at each alert, so it follows the latest
        // window. The frame test matters because the member is assigned only after this function
        // returns.
        Alerts::instance().setPresenter([](const std::string& caption, const std::string& text) {
            if (alertEditor && alertEditor->frame && alertEditor->frame->isOpen()) {
                VSTGUI::x11::showAlert(*alertEditor->frame, caption, text);
            }
        });
    }
    return f;
}

bool VGEditor::viewLockHeldHere() { return frame && frame->viewLock().heldByCurrentThread(); }

float VGEditor::windowPixelsPerUnit() const {
    if (!frame) return getZoom();
    if (auto* zoomed = dynamic_cast<const iZoomedFrame*>(frame)) return zoomed->getViewZoom();
    return frame->getPixelScale();
}

void VGEditor::setRunLoop(sorvane::loop::RunLoop* loop) {
    // The ids belong to the old loop, so they are removed before runLoop changes. Zero means not
    // registered. Passing null therefore only detaches.
    for (int* id : {&windowEventsId, &queuedEventsId}) {
        if (runLoop && *id) {
            runLoop->remove(*id);
        }
        *id = 0;
    }
    runLoop = loop;
    const int fd = VSTGUI::x11::X11Display::fileDescriptor();
    if (runLoop && frame && frame->isOpen() && fd >= 0) {
        // One connection per process: whichever open frame's loop is served
        // dispatches the events of every frame window.
        windowEventsId = runLoop->watchDescriptor(fd, [this] { takeWindowEvents(); });
        // Events that Xlib read while it waited for a reply (the sync after a
        // present, a property read) sit in its queue and leave the descriptor
        // unreadable; a host loop would not call back until the next event.
        queuedEventsId = runLoop->addTimer(kQueuedEventsMs, [this] { takeWindowEvents(); });
    }
    // Matches the timer just added at the visible rate; the next call of paceForVisibility
    // corrects it if the window is hidden.
    pacedHidden = false;
}

bool VGEditor::windowKnownHidden() const { return frame && frame->getBackend().knownHidden(); }

void VGEditor::takeWindowEvents() {
    // Events go first, as they may change the visibility that the pacing then reads.
    VSTGUI::x11::X11Display::dispatchPending();
    paceForVisibility();
}

void VGEditor::paceForVisibility() {
    const bool hidden = windowKnownHidden();
    // Without this test each tick would replace the timer and send the message again.
    if (hidden == pacedHidden || !runLoop) return;
    pacedHidden = hidden;
    if (queuedEventsId) {
        // This may run inside the callback of the very timer it removes, so the loop must allow
        // that. The descriptor watch stays, so new window events are still taken promptly.
        runLoop->remove(queuedEventsId);
        queuedEventsId = runLoop->addTimer(hidden ? HostedEditor::kHiddenIdleMs : kQueuedEventsMs,
                                           [this] { takeWindowEvents(); });
    }
    message(4, hidden ? 1 : 0);
}

CView* VGEditor::createElement(const char*, const CRect&, CControlListener*, int, CFrame*, const CPoint&,
                               const CPoint&, XmlAttributes) {
    return nullptr;
}

// Leaves tag as it was when no control is hit, so the caller must set a default first.
void VGEditor::getTagAtPoint(int x, int y, int& tag) {
    if (!frame) {
        return;
    }
    if (auto* c = dynamic_cast<CControl*>(frame->getViewAt(CPoint(CCoord(x), CCoord(y)), true))) {
        tag = int(c->getTag());
    }
}

int VGEditor::frameMessage(int what, int arg) {
    // A delegate takes over every message, including the resize handled below.
    if (frameDelegate) {
        return frameDelegate->message(what, arg);
    }
    if (what == 1) {
        if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) {
            // The layout size is scaled by the zoom: 992 by 702 at 1.5 asks for 1488 by 1053.
            fx->sizeWindow(int32_t(getZoom() * rect.right), int32_t(getZoom() * rect.bottom));
        }
    }
    return 0;
}

// Attribute readers.

const char* VGEditor::getAttribute(XmlAttributes list, const char* name) { return layoutattr::find(list, name); }
const char* VGEditor::getAttributeString(XmlAttributes list, const char* name) { return getAttribute(list, name); }
// The readers that take an element treat null as one without the attribute and answer null, 0 or
// false.
const char* VGEditor::getAttributeString(const sorvane::xml::Element* e, const char* name) {
    return e ? getAttributeString(e->attrs, name) : nullptr;
}
int32_t VGEditor::getAttributeInt(XmlAttributes list, const char* name) {
    return layoutattr::toInt(getAttribute(list, name));
}
int32_t VGEditor::getAttributeInt(const sorvane::xml::Element* e, const char* name) {
    return e ? getAttributeInt(e->attrs, name) : 0;
}
uint32_t VGEditor::getAttributeHex(XmlAttributes list, const char* name) {
    return layoutattr::toHex(getAttribute(list, name));
}
uint32_t VGEditor::getAttributeHex(const sorvane::xml::Element* e, const char* name) {
    return e ? getAttributeHex(e->attrs, name) : 0;
}
bool VGEditor::getAttributeBool(XmlAttributes list, const char* name) {
    return layoutattr::toBool(getAttribute(list, name));
}
bool VGEditor::getAttributeBool(const sorvane::xml::Element* e, const char* name) {
    return e ? getAttributeBool(e->attrs, name) : false;
}
CDIB* VGEditor::getAttributeBitmap(XmlAttributes list, const char* name) {
    const int id = getAttributeInt(list, name);
    // Id 0 stands for no bitmap, so getBitmap is not asked for it.
    return id ? getBitmap(id) : nullptr;
}
CDIB* VGEditor::getAttributeBitmap(const sorvane::xml::Element* e, const char* name) {
    return e ? getAttributeBitmap(e->attrs, name) : nullptr;
}

// Cuts the text at each backslash followed by n and adds the pieces in order. Empty pieces count:
// empty text adds one blank entry, and a separator at the end adds a blank last one.
void addMenuEntries(COptionMenu* menu, const char* text) {
    if (!menu || !text) {
        return;
    }
    const char* start = text;
    for (const char* p = text;; ++p) {
        // Reading p[1] stays inside the string, because p[0] is a backslash and so not the
        // terminator.
        if (*p == 0 || (p[0] == '\\' && p[1] == 'n')) {
            const std::string piece(start, p); // any length
            menu->addEntry(piece.c_str(), -1);
            if (*p == 0) {
                break;
            }
            // Moves onto the n; the loop's own step then passes it, so p and start meet at the
            // next piece.
            ++p;
            start = p + 1;
        }
    }
}
