// What the tuning pipeline needs of the processing object that owns it: the
// scale lookup and the global macro list, the macro parameters, the edit log,
// and the other readers of a published table (the synthesizer and the mapped
// keys). Called on the edit-log worker while an update runs, except
// pushFollowUpEntry, which any thread may call.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/model/ScaleRef.h"

#include <cstdint>

namespace zirade {

class Macros;

class TuningOwner {
public:
    virtual ~TuningOwner() = default;

    virtual int getNumScales() const = 0;
    virtual ScaleRef getScale(int index) const = 0;
    virtual ScaleRef getActiveScale() const = 0;
    // The default scale when the morph index names none.
    virtual ScaleRef getMorphScale() const = 0;
    virtual int getActiveScaleIndex() const = 0;
    virtual Macros& getGlobalMacros() = 0;

    // A macro parameter's plain value, and whether the editor holds it in a gesture.
    virtual double macroParameterPlain(int parameter) const = 0;
    virtual bool isEditing(int32_t index) const = 0;

    // The edit log: whether its worker runs, and a push of an update entry.
    virtual bool isEditLogRunning() const = 0;
    virtual void pushFollowUpEntry(EDLEntryPtr entry) = 0;

    // Publication: the tuning library takes the table only from a registered
    // master that is not bypassed; the limit caps the published values (0: none).
    virtual bool isRegisteredMaster() const = 0;
    virtual bool isBypassed() const = 0;
    virtual double getFrequencyLimit() const = 0;
    // Before a table is published: the mapped keys of the active scale.
    virtual void publishMappedKeys() = 0;
    // The synthesizer's copy of a new table.
    virtual void publishSynthTable(const double* values) = 0;
};

} // namespace zirade
