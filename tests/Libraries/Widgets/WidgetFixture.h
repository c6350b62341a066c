// Shared test fixture of the widget tests: a headless frame on a manual clock,
// a stub editor answering texts of tags, and a listener that records every
// value change and gesture and checks that gestures stay balanced.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "Libraries/Widgets/nTable.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"

namespace wtest {

using namespace VSTGUI;

struct Recorder : CControlListener {
    std::vector<std::string> events;
    std::map<long, int> open; // gestures open per tag
    int unbalanced = 0;
    const nTable* rowContextOf = nullptr; // when set, each event ends with " @" and that table's current row
    std::string context() const {
        return rowContextOf ? " @" + std::to_string(rowContextOf->getCurrentRow()) : std::string();
    }
    void valueChanged(CControl* c) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "valueChanged %ld %g", c->getTag(), double(c->getValue()));
        events.push_back(buf + context());
    }
    void controlBeginEdit(CControl* c) override {
        events.push_back("beginEdit " + std::to_string(c->getTag()) + context());
        if (open[c->getTag()]++ != 0) ++unbalanced; // nested begin on one tag
    }
    void controlEndEdit(CControl* c) override {
        events.push_back("endEdit " + std::to_string(c->getTag()) + context());
        if (--open[c->getTag()] < 0) ++unbalanced;
    }
    bool balanced() const {
        if (unbalanced) return false;
        for (auto& [tag, n] : open)
            if (n != 0) return false;
        return true;
    }
    int count(const std::string& prefix) const {
        int n = 0;
        for (auto& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
};

// Texts of tags: "%.2f Hz" to show, the number alone for the entry; typed
// text is read as its leading number.
struct StubEditor : iWidgetEditor {
    std::map<int32_t, float> values;
    std::vector<std::string>* log = nullptr;
    std::string display = "%.2f Hz";
    std::string fixedText; // when set, every display text
    void getParameterDisplay(int32_t tag, char* text, size_t cap, int mode, int) override {
        char buf[600];
        if (!fixedText.empty()) std::snprintf(buf, sizeof buf, "%s", fixedText.c_str());
        else if (mode == 1) std::snprintf(buf, sizeof buf, "%.1f%%", double(values[tag]) * 100);
        else std::snprintf(buf, sizeof buf, display.c_str(), double(values[tag]));
        copyTextCut(text, cap, buf);
    }
    void getTagText(int32_t tag, char* text, size_t cap, int) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", double(values[tag]));
        copyTextCut(text, cap, buf);
    }
    void getParameterName(int32_t tag, char* text, size_t cap) override {
        copyTextCut(text, cap, ("Param " + std::to_string(tag)).c_str());
    }
    const nTable* rowContextOf = nullptr; // when set, typed text logs that table's current row
    void setParameterText(int32_t tag, const char* text, int mode) override {
        if (log) log->push_back("setParameterText " + std::to_string(tag) + " \"" + text + "\" " + std::to_string(mode));
        if (log && rowContextOf) log->push_back("row context " + std::to_string(rowContextOf->getCurrentRow()));
        values[tag] = float(std::strtod(text, nullptr));
    }
    float getParameter(int32_t tag) override { return values[tag]; }
};

struct FrameFixture : ::testing::Test {
    ManualClock clock{10000};
    CFrame* frame = new CFrame(CRect(0, 0, 400, 300), nullptr, nullptr, nullptr, &clock);
    Recorder rec;
    StubEditor editor;
    const TTFont* font = nullptr;

    void SetUp() override {
        font = getFont("Montserrat-Bold");
        ASSERT_NE(font, nullptr);
        editor.log = &rec.events;
    }
    void TearDown() override {
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->removeAll();
        }
        frame->forget();
    }
    HeadlessBackend& backend() { return static_cast<HeadlessBackend&>(frame->getBackend()); }
    void add(CView* v) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(v);
    }
    CMouseEventResult press(CCoord x, CCoord y, long b = kLButton) {
        CPoint p(x, y);
        return frame->onMouseDown(p, b);
    }
    CMouseEventResult move(CCoord x, CCoord y, long b = kLButton) {
        CPoint p(x, y);
        return frame->onMouseMoved(p, b);
    }
    CMouseEventResult release(CCoord x, CCoord y, long b = kLButton) {
        CPoint p(x, y);
        return frame->onMouseUp(p, b);
    }
    CMouseEventResult dblclick(CCoord x, CCoord y) {
        press(x, y);
        release(x, y);
        clock.advance(100);
        CMouseEventResult r = press(x, y);
        release(x, y);
        return r;
    }
    bool wheel(CCoord x, CCoord y, float d, long b = 0) {
        return frame->onWheel(CPoint(x, y), kMouseWheelAxisY, d, b);
    }
    long key(unsigned char virt, unsigned char mod = 0) {
        VstKeyCode k{0, virt, mod};
        return frame->onKeyDown(k);
    }
    void type(const char* s) {
        for (; *s; ++s) {
            VstKeyCode k{*s, 0, 0};
            frame->onKeyDown(k);
        }
    }
    // The whole frame drawn into a bitmap.
    std::unique_ptr<CBitmap> render(float scale = 1) {
        auto bm = std::make_unique<CBitmap>(int(400 * scale), int(300 * scale));
        frame->renderToDIB(*bm, scale);
        return bm;
    }
};

// The pixel at (x, y) as 0xRRGGBB (un-premultiplied is not needed: opaque text).
inline uint32_t rgbAt(const CBitmap& bm, int x, int y) {
    const uint8_t* p = bm.getPixels() + size_t(y) * size_t(bm.getStride()) + size_t(x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Columns within rows [top, bottom) holding a pixel where `pred` holds.
template <class Pred>
std::vector<int> inkColumns(const CBitmap& bm, int top, int bottom, Pred pred) {
    std::vector<int> cols;
    for (int x = 0; x < bm.getWidth(); ++x)
        for (int y = top; y < bottom; ++y)
            if (pred(rgbAt(bm, x, y))) {
                cols.push_back(x);
                break;
            }
    return cols;
}

// Equal within tol in every channel (text edges blend; full cover may round by one).
inline bool near(uint32_t c, uint32_t want, int tol = 2) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int(c >> s & 0xFF) - int(want >> s & 0xFF)) > tol) return false;
    return true;
}
inline bool reddish(uint32_t c) { return (c >> 16 & 0xFF) > 180 && (c & 0xFF) < 60 && (c >> 8 & 0xFF) < 60; }
inline bool bluish(uint32_t c) { return (c & 0xFF) > 100 && (c >> 16 & 0xFF) < 60 && (c >> 8 & 0xFF) < 60; }

} // namespace wtest
