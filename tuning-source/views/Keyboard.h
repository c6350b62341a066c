// The on-screen keyboard: 128 keys placed as a piano by zoom, each marked
// from the active scale's map, played by the mouse through mouse-note
// entries. The relayout and refresh flags may be raised from any thread and
// are taken by the drawing pass; everything else on the UI thread (or idle
// work under the view lock).
#pragma once

#include <functional>
#include <vector>

#include "Libraries/Framework/AtomicFlag.h"
#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/views/KeyGeometry.h"
#include "tuning-source/views/KeyboardPlay.h"
#include "tuning-source/views/SkeletonBox.h"

struct JsonNode;

namespace VSTGUI {
class CFrame;
}

namespace zirade {

class Plug;

class Keyboard : public SkeletonBox {
public:
    struct Key {
        int note = 0;
        bool pressed = false;
        float x = 0, width = 0, height = 0;
        keys::KeyMarks marks;
    };
    static constexpr int kKeyCount = 128;

    Keyboard(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
             Plug* plug, const TTFont* font);
    ~Keyboard() override;

    void draw(VSTGUI::CDrawContext* context) override;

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
    // Scrolls key 48 to the middle of the view.
    void scrollToKey48();

    // "Keyboard" {"scroll", "zoom"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);

    const std::vector<Key>& getKeys() const { return keys; }
    AtomicFlag& relayoutFlag() { return relayout; }
    AtomicFlag& refreshFlag() { return refresh; }
    float getWhiteWidth() const { return whiteWidth; }
    float getBlackWidth() const { return blackWidth; }
    float getScroll() const { return scroll; }
    float getZoom() const { return zoom; }
    Plug* getPlug() const { return plug; }

private:
    void placeKeys();
    float scrollOffset() const;
    void postMouseNote(int action, int key, uint8_t update);

    Plug* plug;
    std::vector<Key> keys;
    AtomicFlag relayout;
    AtomicFlag refresh;
    float scroll = 0.0f;
    float zoom = keys::kStartZoom;
    float appliedZoom = keys::kStartZoom;
    keys::Widths widths;
    float whiteWidth = 0, blackWidth = 0;
    KeyboardPlay play;
    std::array<keys::KeyMarks, kKeyCount> marks{};
    std::function<void(EDLEntryPtr)> entrySink;
};

} // namespace zirade
