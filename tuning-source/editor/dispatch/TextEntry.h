// Typed text and value texts of the editor: applies a text committed into a
// value text (preference items, the period and the step cells, the rest to
// the framework), and answers the texts and values the value texts show.
// UI thread; a typed text holds the edit-log worker for its whole run, except
// for preference items, which touch no scale.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "tuning-source/editor/dispatch/DispatchCall.h"

namespace zirade {

class PlugEd;
class EditGestures;

class TextEntry {
public:
    TextEntry(PlugEd& editor, EditGestures& gestures);

    void setParameterText(int tag, const char* text, int mode);
    void getParameterDisplay(int tag, char* text, std::size_t capacity, int mode, int precision);
    void getTagText(int tag, char* text, std::size_t capacity, int mode);
    float getParameter(int tag);
    // Sends the tag's current value to its controls, which then show the
    // unchanged setting again: how a text is rejected.
    void resendValue(int tag);

    // The precision of the text that fills an entry field.
    static constexpr int kDefaultTextPrecision = 6;
    // The setup page shows the custom comma text (kCustomCommaRatio).
    bool customCommaShown = false;

private:
    // One typed text's state: the echoes go out once the engine's mutex is
    // released; reject is the tag re-sent instead (-1: none).
    using Call = DispatchCall;
    using Handler = void (TextEntry::*)(Call&);
    struct RangeRow {
        int first, last;
        Handler handler;
    };
    static const RangeRow kRanges[];

    bool preferenceText(int tag, const char* text, int mode);
    bool preferenceDisplay(int tag, char* text, std::size_t capacity, int precision);
    void period(Call& call);
    void ratioCell(Call& call);
    void intervalCell(Call& call);
    void logCell(Call& call);
    void frequencyCell(Call& call);
    bool stepSelected(int step) const;

    PlugEd& ed_;
    EditGestures& gestures_;
};

} // namespace zirade
