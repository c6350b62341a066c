// Reference-counted base of every view and bitmap, with the notification hook.
// Counts are touched only under the frame's view lock (UI or drawing thread).
#pragma once

namespace VSTGUI {

using CMessageResult = int;
inline constexpr CMessageResult kMessageUnknown = 0;
inline constexpr CMessageResult kMessageNotified = 1;

// Messages are compared by address, never by text.
extern const char* kMsgCheckIfViewContainer;
extern const char* kMsgLooseFocus;

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) : nbReference(1) {}
    CBaseObject& operator=(const CBaseObject&) { return *this; }
    virtual ~CBaseObject() = default;

    void remember() { ++nbReference; }
    void forget() {
        if (--nbReference <= 0) delete this;
    }
    int getNbReference() const { return nbReference; }

    virtual CMessageResult notify(CBaseObject* /*sender*/, const char* /*message*/) { return kMessageUnknown; }

private:
    int nbReference = 1;
};

} // namespace VSTGUI
