/*
 * Describes and builds tuning-table entries, and thins a sorted list of candidate ratios down to
 * distinct ones. Dropped candidates are written into an entry's ratios, so that the entry accounts
 * for their steps too.
 */
#include "tuning-source/editlog/TuningTableEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

#include <cmath>
#include <utility>

namespace zirade {

// Indexed by action, so the names must keep the order of the Action enum. A missing name would
// leave a null pointer at the end.
const char* const TuningTableEDLEntry::kActionNames[kActionCount] = {
    "none", "insertSingleTable", "insertSingleTableUndo", "insertSingleLine", "insertSingleLineUndo",
    "removeSingleUndo", "insertUndo", "remove", "removeUndo"};

// wholeSteps and pastPeriod are not printed.
std::string TuningTableEDLEntry::describeText() const {
    std::string text = "TuningTableEDLEntry: action=";
    text += edltext::name(kActionNames, kActionCount, action);
    text += ", scale=" + edltext::number(int64_t(scale)) + ", midLog=" + edltext::number(int64_t(midLog)) +
            ", refKey=" + edltext::number(int64_t(refKey)) + "\nratios: ";
    for (size_t i = 0; i < ratios.size(); ++i) {
        if (i)
            text += ", ";
        text += edltext::number(int64_t(ratios[i].step)) + ":" + edltext::number(ratios[i].num) + "/" +
                edltext::number(ratios[i].den);
    }
    text += "\nselection: " + edltext::join(selection);
    text += "\nmapping: " + edltext::join(mapping);
    return text;
}

std::unique_ptr<TuningTableEDLEntry> makeTuningTableEDLEntryBare(int32_t action, int32_t scale) {
    return std::make_unique<TuningTableEDLEntry>(action, scale, 0, -1);
}

std::unique_ptr<TuningTableEDLEntry> makeTuningTableEDLEntry(int32_t action, int32_t scale, uint8_t midLog,
                                                             int32_t refKey) {
    return std::make_unique<TuningTableEDLEntry>(action, scale, midLog, refKey);
}

namespace {

// An identical pair matches without dividing; otherwise the quotients decide, so 3/2 equals 6/4.
bool equalRatios(const RatioCandidate& a, const RatioCandidate& b) {
    if (a.num == b.num && a.den == b.den)
        return true;
    return std::fabs(a.num / a.den - b.num / b.den) < 1e-6;
}

}  // namespace

RatioCandidate* removeDuplicateRatios(RatioCandidate* first, RatioCandidate* last, TuningTableEDLEntry& entry) {
    if (first == last)
        return last;
    RatioCandidate* kept = first;
    // Each candidate is compared with the last one kept, not with its neighbour. From 1/1, 3/2,
    // 6/4, 2/1 the third is dropped, 2/1 moves into its place, and the result is first + 3.
    for (RatioCandidate* it = first + 1; it != last; ++it) {
        if (equalRatios(*kept, *it)) {
            entry.ratios.push_back({it->step, 1.0, 1.0});
        } else if (++kept != it) {
            *kept = std::move(*it);
        }
    }
    return kept + 1;
}

} // namespace zirade
