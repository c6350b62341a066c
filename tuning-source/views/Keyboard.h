// The on-screen keyboard: 128 keys, each with its note number and a pressed
// mark. Skeleton: a framed box that logs the editor's calls and keeps its
// keys, scroll and zoom. The relayout flag may be raised from any thread;
// everything else on the UI thread (or idle work under the view lock).
#pragma once

#include <vector>

#include "Libraries/Framework/AtomicFlag.h"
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
        float width = 0, height = 0;
    };
    static constexpr int kKeyCount = 128;

    Keyboard(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
             Plug* plug, const TTFont* font);

    void draw(VSTGUI::CDrawContext* context) override;

    // Key widths and heights from the view's current size.
    void computeKeySizes();
    void pressKey(int note);
    void releaseKey(int note);
    void requestRefresh();
    // Scrolls key 48 to the middle of the view.
    void scrollToKey48();

    // "Keyboard" {"scroll", "zoom"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);

    const std::vector<Key>& getKeys() const { return keys; }
    AtomicFlag& relayoutFlag() { return relayout; }
    float getScroll() const { return scroll; }
    float getZoom() const { return zoom; }
    Plug* getPlug() const { return plug; }

private:
    Plug* plug;
    std::vector<Key> keys;
    AtomicFlag relayout;
    float scroll = 0.0f;
    float zoom = 1.0f;
};

} // namespace zirade
