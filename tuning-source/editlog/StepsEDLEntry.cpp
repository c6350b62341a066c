/*
 * Builds the entries that change one scale's settings and renders them as text. The plain
 * factories store their arguments unchecked, since the handlers validate an entry when it is
 * applied. The variants with a source id go through the plain factory and then stamp the editor
 * the edit came from, and the NoUpdate variants fix update to 0. No factory sets an image; a
 * handler adds one to the inverse it builds.
 */
#include "tuning-source/editlog/StepsEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

// The image is left out, so an entry that restores a whole scale reads like a plain resize.
std::string StepsEDLEntry::describeText() const {
    return edltext::format("StepsEDLEntry: scale=%d, numSteps=%d, update=%d\n", scale, numSteps, update);
}

std::string MapEDLEntry::describeText() const {
    return edltext::format("MapEDLEntry: scale=%d, size=%d, start=%d, update=%d\n", scale, size, start, update);
}

std::string TonicLinkEDLEntry::describeText() const {
    return edltext::format("TonicLinkEDLEntry: scale=%d, linked=%d\n", scale, linked);
}

// %f prints six decimals, so 261.6255653 appears as 261.625565; the entry itself keeps the full
// double.
std::string RefFreqEDLEntry::describeText() const {
    return edltext::format("RefFreqEDLEntry: scale=%d, freq=%f, update=%d\n", scale, freq, update);
}

std::string RefKeyEDLEntry::describeText() const {
    return edltext::format("RefKeyEDLEntry: scale=%d, noteNum=%d, update=%d\n", scale, noteNum, update);
}

std::string PeriodEDLEntry::describeText() const {
    return edltext::format("PeriodEDLEntry: scale=%d, %f/%f, update=%d\n", scale, num, den, update);
}

std::string RatioEDLEntry::describeText() const {
    return edltext::format("RatioEDLEntry: ratioIndex=%d, step=%d, %f/%f, update=%d\n", ratioIndex, step, num, den,
                           update);
}

std::unique_ptr<StepsEDLEntry> makeStepsEDLEntry(int32_t scale, int32_t numSteps, uint8_t update) {
    return std::make_unique<StepsEDLEntry>(scale, numSteps, update);
}

// The handlers build their inverses with the unstamped factory, so only entries made here carry
// the steps editor's id.
std::unique_ptr<StepsEDLEntry> makeStepsEDLEntryWithSourceId(int32_t scale, int32_t numSteps, uint8_t update) {
    return stampEDLEntry(makeStepsEDLEntry(scale, numSteps, update), EDLSource::kStepsEditor);
}

std::unique_ptr<MapEDLEntry> makeMapEDLEntry(int32_t scale, int32_t size, int32_t start, uint8_t update) {
    return std::make_unique<MapEDLEntry>(scale, size, start, update);
}

std::unique_ptr<MapEDLEntry> makeMapEDLEntryWithSourceId(int32_t scale, int32_t size, int32_t start, uint8_t update) {
    return stampEDLEntry(makeMapEDLEntry(scale, size, start, update), EDLSource::kMapEditor);
}

// Such an entry is recorded without touching the scale.
std::unique_ptr<MapEDLEntry> makeMapEDLEntryNoUpdate(int32_t scale, int32_t size, int32_t start) {
    return makeMapEDLEntry(scale, size, start, 0);
}

std::unique_ptr<TonicLinkEDLEntry> makeTonicLinkEDLEntry(int32_t scale, uint8_t linked) {
    return std::make_unique<TonicLinkEDLEntry>(scale, linked);
}

std::unique_ptr<TonicLinkEDLEntry> makeTonicLinkEDLEntryWithSourceId(int32_t scale, uint8_t linked) {
    return stampEDLEntry(makeTonicLinkEDLEntry(scale, linked), EDLSource::kTonicLinkEditor);
}

std::unique_ptr<RefFreqEDLEntry> makeRefFreqEDLEntry(int32_t scale, double freq, uint8_t update) {
    return std::make_unique<RefFreqEDLEntry>(scale, freq, update);
}

std::unique_ptr<RefKeyEDLEntry> makeRefKeyEDLEntry(int32_t scale, int32_t noteNum, uint8_t update) {
    return std::make_unique<RefKeyEDLEntry>(scale, noteNum, update);
}

std::unique_ptr<RefKeyEDLEntry> makeRefKeyEDLEntryNoUpdate(int32_t scale, int32_t noteNum) {
    return makeRefKeyEDLEntry(scale, noteNum, 0);
}

std::unique_ptr<PeriodEDLEntry> makePeriodEDLEntry(int32_t scale, double num, double den, uint8_t update) {
    return std::make_unique<PeriodEDLEntry>(scale, num, den, update);
}

// The step comes last, after the update flag: (0, 3, 2, 1, 4) sets step 4 of scale 0 to 3/2.
std::unique_ptr<RatioEDLEntry> makeRatioEDLEntry(int32_t ratioIndex, double num, double den, uint8_t update,
                                                 int32_t step) {
    return std::make_unique<RatioEDLEntry>(ratioIndex, num, den, update, step);
}

} // namespace zirade
