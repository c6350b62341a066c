// The on-screen keyboard: 128 keys placed as a piano by zoom, each marked
// from the active scale's map, played by the mouse through mouse-note
// entries, zoomed and scrolled by the wheel and its scroll strip; its menu
// and drops edit the map (KeyboardMapEdit). The relayout, refresh and scroll
// flags may be raised from any thread and are taken by the drawing pass;
// everything else on the UI thread (or idle work under the view lock).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Libraries/Framework/AtomicFlag.h"
#include "Libraries/Framework/EDLEntry.h"
#include "platform/gui/CControlListener.h"
#include "tuning-source/views/KeyGeometry.h"
#include "tuning-source/views/KeyboardMapEdit.h"
#include "tuning-source/views/KeyboardPort.h"
#include "tuning-source/views/KeyboardPlay.h"
#include "tuning-source/views/SkeletonBox.h"

struct JsonNode;
class CDIB;

namespace VSTGUI {
class CFrame;
class COptionMenu;
}

namespace zirade {

class EngineFace;

class Keyboard : public SkeletonBox, public VSTGUI::CControlListener {
public:
    struct Key {
        int note = 0;
        bool pressed = false;
        bool preview = false; // under a drag of tuning-table rows
        float x = 0, width = 0, height = 0;
        keys::KeyMarks marks;
    };
    static constexpr int kKeyCount = 128;

    Keyboard(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
             EngineFace* engine, const TTFont* font);
    ~Keyboard() override;

    void draw(VSTGUI::CDrawContext* context) override;
    // A changed octave label start makes the keyboard part of the next pass.
    bool isDirty() const override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    // The scroll goes back to 0; a new size lays the keys out again.
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    // The map menu's choices (94000, 94001).
    void valueChanged(VSTGUI::CControl* control) override;

    // Key widths and heights from the view's current size.
    void computeKeySizes();
    void pressKey(int note);
    void releaseKey(int note);
    void requestRefresh();
    // Marks every key from the active scale's map, transposition and reference key.
    void refreshMarks();
    // Clamped to 0..1; a change of more than 0.01 relays the keys out.
    void setZoom(float zoom);
    // The key under a point of the view (black keys lie over white ones), -1 none.
    int keyAt(float x, float y) const;
    // The mouse with its left button down moved onto `key` (-1 none); with
    // "Filter Unmapped Notes" on an unmapped key counts as none.
    void playKey(int key, bool alt);
    // The left button went up.
    void releaseMouse(bool alt);
    // Where entries go; the plug's edit log when unset.
    void setEntrySink(std::function<void(EDLEntryPtr)> sink) { entrySink = std::move(sink); }
    // What the keyboard asks of the outside (tests stand in for it).
    void setPort(std::unique_ptr<KeyboardPort> port);
    KeyboardPort& getPort() { return *port_; }
    KeyboardMapEdit& mapEdit() { return *mapEdit_; }
    VSTGUI::COptionMenu* getMenu() const { return menu; }
    // The preference "Octave Labelling Start", -2..0; a source is read by each drawing pass.
    void setOctaveLabelStart(int start);
    // Read when the frame searches for dirty views: whoever changes what it
    // answers calls VSTGUI::noteDirtyMark().
    void setOctaveStartSource(std::function<int()> source) {
        octaveStartSource = std::move(source);
        VSTGUI::noteDirtyMark();
    }
    int getOctaveLabelStart() const { return octaveLabelStart; }
    // Scroll fraction 0..1 of the content wider than the view.
    void setScroll(float fraction);
    // Scrolls key 48 to the middle of the view.
    void scrollToKey48();

    // "Keyboard" {"scroll", "zoom"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);

    const std::vector<Key>& getKeys() const { return keys; }
    AtomicFlag& relayoutFlag() { return relayout; }
    AtomicFlag& refreshFlag() { return refresh; }
    AtomicFlag& scrollFlag() { return scrollReapply; }
    float getWhiteWidth() const { return whiteWidth; }
    float getBlackWidth() const { return blackWidth; }
    float getScroll() const { return scroll; }
    float getZoom() const { return zoom; }
    EngineFace* getEngine() const { return engine; }

private:
    void placeKeys();
    float scrollOffset() const;
    float scrollRoom() const;
    float stripTop() const;
    void scrollFromPointer(float x);
    void postMouseNote(int action, int key, uint8_t update);
    void markPreview();
    void openMenu(int key, const VSTGUI::CPoint& where);

    EngineFace* engine;
    std::vector<Key> keys;
    AtomicFlag relayout;
    AtomicFlag refresh;
    AtomicFlag scrollReapply;
    float scroll = 0.0f;
    float zoom = keys::kStartZoom;
    float appliedZoom = keys::kStartZoom;
    keys::Widths widths;
    float whiteWidth = 0, blackWidth = 0;
    KeyboardPlay play;
    std::array<keys::KeyMarks, kKeyCount> marks{};
    std::function<void(EDLEntryPtr)> entrySink;
    std::unique_ptr<KeyboardPort> port_;
    std::unique_ptr<KeyboardMapEdit> mapEdit_;
    VSTGUI::COptionMenu* menu = nullptr;
    VSTGUI::COptionMenu* stepMenu = nullptr;
    int octaveLabelStart = -2;
    std::function<int()> octaveStartSource;
    // Cached label bitmaps: one per key, eleven octave labels.
    std::array<CDIB*, kKeyCount> labelSlots{};
    std::array<CDIB*, 11> octaveSlots{};
    bool scrollDrag = false;
    bool zoomDrag = false;
    float lastY = 0;
    float lastAutoScroll = -1.0f;
};

} // namespace zirade
