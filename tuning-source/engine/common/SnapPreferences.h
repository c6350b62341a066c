// The snap settings and the preferences the views read: prime limit, maximum
// error, Tenney height, compound limit, the global prime table, note names.
// Any thread; every answer is a copy.
#pragma once

#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"

#include <string>
#include <vector>

namespace zirade {

class SnapPreferences {
public:
    virtual ~SnapPreferences() = default;

    virtual int getSnapPrimeLimit() const = 0;
    virtual Ratio getSnapMaxError() const = 0;
    virtual double getSnapTenneyHeight() const = 0;
    virtual double getSnapCompoundLimit() const = 0;
    // A copy of the global prime table, and whether every row within the
    // prime limit is neutral.
    virtual std::vector<PrimeExponentRange> getGlobalPrimeTable() const = 0;
    virtual int globalPrimeRowCount() const = 0;
    virtual bool isPrimeTableDefault() const = 0;
    virtual std::string getNoteName(int pitchClass) const = 0;
    virtual int getNoteFormat() const = 0;
    virtual bool filterUnmappedNotes() const = 0;
};

} // namespace zirade
