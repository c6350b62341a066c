// The context an entry handler applies its entry in: the engine's parts by
// reference, each through the face the handlers use, and the edit log
// itself. A handler names only the parts it touches. Every call is made
// while an entry is applied, under the edit-log mutex.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/editlog/EditorPort.h"
#include "tuning-source/editlog/EngineControls.h"
#include "tuning-source/editlog/MidiEdits.h"
#include "tuning-source/editlog/ParameterEdits.h"
#include "tuning-source/editlog/ScaleListEdits.h"
#include "tuning-source/editlog/ScaleSideEdits.h"
#include "tuning-source/editlog/TuningRequests.h"

namespace zirade {

class EditTarget {
public:
    virtual ~EditTarget() = default;

    // ---- the parts ----
    // The scale list and the selections.
    virtual ScaleListEdits& scales() = 0;
    // Adjusters, morph links, control notes, the note filter, the held keys,
    // and what follows a change of the active scale.
    virtual ScaleSideEdits& scaleSide() = 0;
    // Tuning updates and re-snaps.
    virtual TuningRequests& tuningRequests() = 0;
    virtual MidiEdits& midi() = 0;
    // Bypass, the master role, dumps, played keys and the grid.
    virtual EngineControls& controls() = 0;
    virtual EditorPort& editorPort() = 0;
    // Parameters, the global macros and prime rows, the generators.
    virtual ParameterEdits& parameters() = 0;

    // ---- the edit log ----
    // Applies a nested entry with the same target.
    virtual void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) = 0;
    // Pushes an entry to the edit log.
    virtual void pushFollowUpEntry(EDLEntryPtr entry) = 0;
    // The entry applied after the current one: its kind (-1 when none follows), and the entry.
    virtual int nextEntryKind() = 0;
    virtual const EDLEntry* peekNextEntry() = 0;
    virtual bool isUndoGroupOpen() const = 0;
};

} // namespace zirade
