// What the keyboard asks of the world outside it: the processing object's
// entry queue and scale, tag messages to the editor, the Alt key and the
// check of dragged JSON. One place so that a test can stand in for it.
// UI thread.
#pragma once

#include <string>

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/model/ScaleRef.h"

struct JsonNode;

namespace VSTGUI {
class CControlListener;
class CView;
}

namespace zirade {

class EngineFace;

class KeyboardPort {
public:
    // engine and editor may be null (then entries and messages go nowhere).
    KeyboardPort(EngineFace* engine, VSTGUI::CControlListener* editor, VSTGUI::CView* view);
    virtual ~KeyboardPort() = default;

    virtual void push(EDLEntryPtr entry);
    // A tag message to the editor's dispatch.
    virtual void tellEditor(long tag, float value);
    // The same, as one edit gesture (begin, value, end), as a typed field sends it.
    virtual void editEditor(long tag, float value);
    virtual bool isOwnJson(const JsonNode* tree) const;
    virtual bool altKeyDown() const;
    virtual ScaleRef activeScale() const;
    virtual int activeScaleIndex() const;
    // The sum of the active Transpose macros, in steps.
    virtual int transposition() const;
    virtual bool filterUnmappedNotes() const;
    virtual void alert(const std::string& text);

    EngineFace* engine() const { return engine_; }

private:
    EngineFace* engine_;
    VSTGUI::CControlListener* editor_;
    VSTGUI::CView* view_;
};

} // namespace zirade
