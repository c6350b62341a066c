// Link between an editor's frame, the editor and the host's view adapter.
// Messages: 0 a click on the control whose tag is arg (non-zero answer takes
// it), 1 the editor's size changed, 2 the editor is going away, 3 a text
// field lost the focus, 4 whether its window is known hidden changed (arg 1:
// hidden). Called on the UI thread.
#pragma once

class iVSTFrameCallbackInterface {
public:
    virtual ~iVSTFrameCallbackInterface() = default;
    virtual void getTagAtPoint(int /*x*/, int /*y*/, int& tag) { tag = -1; }
    virtual int message(int what, int arg) = 0;
};
