// What the value and name texts ask of their editor: display texts, entry
// texts, typed text and values of a tag. Buffers take their capacity and
// every answer is cut at a character boundary. The editor implements it; UI
// thread, under the frame's view lock.
#pragma once

#include <cstddef>
#include <cstdint>

class iWidgetEditor {
public:
    virtual ~iWidgetEditor() = default;
    // The shown text of the tag's value in a display mode (precision -1: the usual).
    virtual void getParameterDisplay(int32_t tag, char* text, size_t capacity, int displayMode, int precision) = 0;
    // The text put into the entry field when typing starts.
    virtual void getTagText(int32_t tag, char* text, size_t capacity, int displayMode) = 0;
    virtual void getParameterName(int32_t tag, char* text, size_t capacity) = 0;
    // The user's typed text; the editor parses and applies it.
    virtual void setParameterText(int32_t tag, const char* text, int displayMode) = 0;
    virtual float getParameter(int32_t tag) = 0;
};
