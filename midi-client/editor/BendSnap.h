// Snapping a wheel bend range to the intervals of the tuning in use: the
// distances of the mapped keys above the map's start key, repeated by the
// largest of them. Pure computation over TuningQueries; any thread.
#pragma once

#include <optional>
#include <vector>

namespace midiclient {

struct LibraryClient;

// What the snap reads of the tuning in use.
class TuningQueries {
public:
    virtual ~TuningQueries() = default;
    virtual int mapStartKey() const = 0;
    virtual int mapSize() const = 0;
    virtual double periodRatio() const = 0;
    // Deviation of a key from its 12-TET pitch, in semitones.
    virtual double retuneSemitones(int key) const = 0;
    virtual bool isFiltered(int key) const = 0;
};

// The library's answers for one client; without a master 60, 12, 2.0 and
// the client's local tuning.
class LibraryTuningQueries : public TuningQueries {
public:
    explicit LibraryTuningQueries(LibraryClient* client) : client_(client) {}
    int mapStartKey() const override;
    int mapSize() const override;
    double periodRatio() const override;
    double retuneSemitones(int key) const override;
    bool isFiltered(int key) const override;

private:
    LibraryClient* client_;
};

// Sorted distinct interval sizes (semitones) from the start key to the
// mapped keys; the last is the repeat interval.
std::vector<double> snapCandidates(const TuningQueries& tuning);

// The largest ladder value n * R + candidate[j] not above target (0 when the
// first already is). Empty when the range must stay as it is: no candidate,
// a repeat interval of 0, or a ladder too fine to walk.
std::optional<double> snapBendRange(double targetSemitones, const TuningQueries& tuning);

} // namespace midiclient
