// The macro list an entry edits (the global list or one scale's), with its
// first parameter and whether it is live (global, or the active scale's),
// plus the follow-ups the macro entries share. Applying thread only.
#pragma once

#include "tuning-source/editlog/EditTarget.h"

#include <optional>

namespace zirade {

struct EditedMacroList {
    ScaleRef scale;  // empty for the global list
    Macros* list = nullptr;
    int scaleIndex = -1;
    int first = kMacro0;
    bool live = false;

    explicit operator bool() const { return list != nullptr; }
    // The list's mutex, and the scale's lock for a scale's list, for one change.
    class Guard {
    public:
        explicit Guard(const EditedMacroList& edited);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::optional<LockingProxy<Scale>> scale_;
        Macros* list_;
    };
};

// Empty when scale is neither -1 nor a scale's index.
EditedMacroList editedMacroList(EditTarget& plug, int scale);

bool isMacroControlKind(int kind);
// Whether the editor's macro page shows this list: the active scale's while
// it shows the scale macros, else the global one.
bool editorShowsMacroList(EditTarget& plug, int scale);
// Sets parameters first + i to values[i] for the list's own macros only.
// bound: how many of the list's parameters may be written (-1: its count of macros).
void setMacroParameters(EditTarget& plug, const EditedMacroList& edited, const std::vector<float>& values,
                        int bound = -1);
// The normalised values of the list's macros, in order.
std::vector<float> macroParameterValues(EditTarget& plug, const EditedMacroList& edited);

} // namespace zirade
