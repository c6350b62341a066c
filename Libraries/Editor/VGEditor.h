// Base of every editor: opens a frame from the module's XML layout, lists the
// tagged controls of the built views, pushes values to them, colours
// highlights and markers, and forwards parameter questions to the processing
// object. Host main (UI) thread; value operations under the frame's view lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "Libraries/Editor/LayoutAttributes.h"
#include "Libraries/Plugin/HostedEditor.h"
#include "Libraries/Plugin/iVSTFrameCallbackInterface.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CControlListener.h"

namespace sorvane::xml {
struct Element;
}
namespace VSTGUI {
class COptionMenu;
}
class CDIB;
class iCGinterface;
class iControlWrapper;
class VGEditor;

using FrameFactory = VSTGUI::CFrame* (*)(VGEditor* editor, const VSTGUI::CRect& rect, void* parent, int platformViewFlag);
using BitmapDrawHook = bool (*)(CDIB* bitmap, VSTGUI::CDrawContext* context, const VSTGUI::CRect& dest,
                                const VSTGUI::CPoint& offset);

class VGEditor : public AEffGUIEditor,
                 public VSTGUI::CControlListener,
                 public iVSTFrameCallbackInterface,
                 public iWidgetEditor,
                 public HostedEditor {
public:
    explicit VGEditor(AudioEffect* effect);
    ~VGEditor() override;

    // Kit operations.
    bool getRect(ERect** rect) override;
    void close() override;
    void idle() override;
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool onKeyUp(VstKeyCode& keyCode) override;
    void setParameter(int32_t tag, float value) override;

    virtual bool openWithLayout(void* parent, const char* resourceName);
    bool openWithFrameFlag(void* parent, int flag) override;
    // A layout-free editor: name, knob and value text of every parameter in a
    // grid of 50-pixel columns and 100-pixel rows, texts in the pixel font of
    // the glyph-strip bitmap fontBitmapId.
    virtual bool buildGenericEditor(void* parent, int fontBitmapId);
    virtual void setHighlight(int32_t tag, bool on, int16_t colourIndex);
    virtual void setMarker(int32_t tag, bool on, int which);
    void setZoom(float) override {}
    float getZoom() const override { return 1.0f; }
    virtual void resizeFrame();
    virtual void reapplyHighlights();
    // Texts of tags for the widgets: each answer is cut to capacity at a
    // character boundary.
    void getParameterDisplay(int32_t tag, char* text, size_t capacity, int option, int precision) override;
    void getTagText(int32_t tag, char* text, size_t capacity, int option) override {
        getParameterDisplay(tag, text, capacity, option, -1);
    }
    float getParameter(int32_t tag) override;
    void getParameterName(int32_t tag, char* text, size_t capacity) override;
    void setParameterText(int32_t tag, const char* text, int option = 0) override;
    virtual void getParameterLabel(int32_t tag, char* text);
    virtual void loadLayoutResource(const char* name);
    virtual void buildFromXml(const char* text, std::size_t length);
    virtual void collectControls();
    virtual void collectControls(iCGinterface* container);
    virtual void clearControls();
    virtual VSTGUI::CControl* getControl(int index);
    virtual int getTag(int index) const;
    virtual int findTag(int tag, int after) const;
    virtual float getValueOfTag(int tag) const;
    virtual int numControls() const { return int(controls.size()); }
    virtual void refreshTags();
    virtual VSTGUI::CFrame* createFrame(const VSTGUI::CRect& rect, void* parent);
    virtual void postBuild() {}
    virtual VSTGUI::CView* createElement(const char* name, const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener,
                                         int tag, VSTGUI::CFrame* frame, const VSTGUI::CPoint& offset,
                                         const VSTGUI::CPoint& handleOffset, XmlAttributes attrs);

    // Attribute readers (list and element forms; the element form reads through
    // the list form).
    virtual const char* getAttribute(XmlAttributes list, const char* name);
    virtual const char* getAttributeString(XmlAttributes list, const char* name);
    const char* getAttributeString(const sorvane::xml::Element* e, const char* name);
    virtual int32_t getAttributeInt(XmlAttributes list, const char* name);
    int32_t getAttributeInt(const sorvane::xml::Element* e, const char* name);
    virtual uint32_t getAttributeHex(XmlAttributes list, const char* name);
    uint32_t getAttributeHex(const sorvane::xml::Element* e, const char* name);
    virtual bool getAttributeBool(XmlAttributes list, const char* name);
    bool getAttributeBool(const sorvane::xml::Element* e, const char* name);
    virtual CDIB* getAttributeBitmap(XmlAttributes list, const char* name);
    CDIB* getAttributeBitmap(const sorvane::xml::Element* e, const char* name);
    CDIB* getAttributeDIB(XmlAttributes list, const char* name) { return getAttributeBitmap(list, name); }

    // Builds the element and each following one of its parent into container.
    virtual void buildViews(const sorvane::xml::Element* element, VSTGUI::CFrame* frame,
                            VSTGUI::CViewContainer* container, VSTGUI::CControlListener* listener);

    // CControlListener face.
    void valueChanged(VSTGUI::CControl* control) override;

    // iVSTFrameCallbackInterface face.
    void getTagAtPoint(int x, int y, int& tag) override;
    int message(int what, int arg) override { return frameMessage(what, arg); }
    int frameMessage(int what, int arg);

    void setFrameDelegate(iVSTFrameCallbackInterface* d) override { frameDelegate = d; }
    // HostedEditor face.
    bool viewLockHeldHere() override;
    // The OpenGL frame scales its views by the free zoom and the pixel scale;
    // the software frame by its pixel scale only (a free zoom only widens it).
    float windowPixelsPerUnit() const override;
    // Watches the UI connection's descriptor, and every kQueuedEventsMs hands
    // over events already read into its queue.
    void setRunLoop(sorvane::loop::RunLoop* loop) override;
    static constexpr int kQueuedEventsMs = 10;
    bool windowKnownHidden() const override;
    iVSTFrameCallbackInterface* getFrameDelegate() const { return frameDelegate; }
    // Set once open has built the frame and its layout; a render thread reads it.
    bool isOpened() const { return opened.load(std::memory_order_acquire) != 0; }
    const ERect& getDefaultRect() const { return rect; }
    void setDefaultSize(int width, int height);

    static VSTGUI::CColor highlightColour(int colourIndex);
    static VSTGUI::CColor markerColour(int which);

    static int editorCount();
    static bool frameHooksEnabled;
    static FrameFactory frameFactoryHook;
    static BitmapDrawHook bitmapDrawHook;

protected:
    ERect hostRect{0, 0, 0, 0};
    std::map<int32_t, int16_t> highlightMap;
    std::vector<VSTGUI::CControl*> controls;
    std::vector<int> tags;
    std::vector<iControlWrapper*> wrappers;
    iVSTFrameCallbackInterface* frameDelegate = nullptr;
    uint8_t platformViewFlag = 0;
    std::atomic<uint8_t> opened{0};
    sorvane::loop::RunLoop* runLoop = nullptr;
    int windowEventsId = 0;
    int queuedEventsId = 0;
    bool pacedHidden = false; // the queued events' timer runs at the hidden pace
    // The window events, then the pace: a window found hidden or shown again
    // moves the queued events' timer to kHiddenIdleMs or back, and tells the
    // frame's delegate (message 4), whose host timer follows.
    void takeWindowEvents();
    void paceForVisibility();
};

// Fills a menu with the pieces of a text cut at each backslash-n pair; "-"
// becomes a separator. Every piece, the last one too, becomes an entry.
void addMenuEntries(VSTGUI::COptionMenu* menu, const char* text);
