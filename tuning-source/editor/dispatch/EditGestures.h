// The editor's edit gestures: beginEdit captures what a gesture may change
// into the entry templates, endEdit posts the start values of what changed as
// undo images (one undo step per gesture), and open gestures follow the
// active scale when it changes under them.
// Threading: begins and ends on the UI thread (asserted); no lock of its own.
#pragma once

#include "tuning-source/model/CreatorValue.h"

#include "tuning-source/model/Primes.h"

#include <array>
#include <optional>
#include <thread>
#include <vector>

struct EDLGroupEntry;

namespace zirade {

class PlugEd;
class Scale;

class EditGestures {
public:
    explicit EditGestures(PlugEd& editor);

    void beginEdit(int tag);
    void endEdit(int tag);
    // Ends every open gesture on the editor's current scale and begins it
    // again on the active one, when a gesture is open and the active scale
    // changed; the dispatch and text entry call it first.
    void retargetIfNeeded();

    // A gesture is open (the hover tooltip waits for the end of all of them).
    bool inProgress() const { return !open_.empty(); }
    const std::vector<int>& openGestures() const { return open_; }
    // The scale the entries of open gestures carry; -1 before the first one.
    int currentScale() const { return currentScale_; }
    // Step ratios in the interval measure, and macro values, at beginEdit.
    std::array<float, 2048> stepLogSnapshot{};
    std::array<float, 146> macroValueSnapshot{};
    // The generator parameter whose menu is open (100000 + 1000 g + p; -1
    // none): the parameter a gesture on the menu control edits.
    int creatorParamMenuTag = -1;

    // The engine's tag of a gesture: the ratio tag of a cell's step, else the tag.
    static int plugTagOf(int tag);
    // The step a cell tag addresses, -1 for other tags.
    static int cellStep(int tag);

private:
    void retarget();
    void capture(int tag);
    void compare(int tag);
    bool isPeriodGesture(int tag, int scale) const;
    bool stepSelected(int step) const;
    bool macroRowValue(int tag, int scale, int row, int index, double& num, double& den) const;
    void captureMacroRow(int tag, int scale);
    void compareMacroRow(int tag, int scale);
    void captureMacroSetting(int tag, int scale);
    void compareMacroSetting(int tag, int scale);
    void captureCreatorParams(int tag, int generator, Scale& scale);
    void postCreatorParamChanges(int generator, int E, Scale& scale, EDLGroupEntry& group);
    CreatorValue creatorValue(int generator, int p, Scale& scale, int& kind) const;
    void capturePrimeRows(int tag, int scale);
    void comparePrimeRows(int tag, int scale);
    // A prime table's rows and how many of them the prime limit reaches.
    std::optional<std::vector<PrimeExponentRange>> primeRows(int tableTag, int scale, int& reach) const;

    PlugEd& ed_;
    std::thread::id uiThread_;
    std::vector<int> open_;
    std::vector<CreatorValue> generatorValues_;
    bool guard_ = true;
    int currentScale_ = -1;
};

} // namespace zirade
