// Scale-side operations of the engine: lookups of the scale list with their
// fallback to the default scale, making and inserting scales, control notes
// and the note filter, and the notices scales send to their owner.
#include "tuning-source/engine/Plug.h"

#include "Libraries/Plugin/MIDIMap.h"
#include "platform/vst2/VstEvents.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/engine/LibraryBinding.h"
#include "tuning-source/model/TagNumbers.h"

#include <cmath>
#include <cstring>

namespace zirade {

// Resolves scale indices, edits the scale list and gives other threads copies of scale and macro
// data. Lookups pass through scaleOrDefault, which answers with the default scale while
// scales_.replacing is set or when the index has no scale, so the list-changing methods raise that
// flag around their work. postGraphUpdate and takeGraphSnapshot form a one-slot handover through
// graphSnapshot_ and graphPending_. Where a scale's macros are read under locks, the scale is
// locked before its macro list.
ScaleRef Plug::scaleOrDefault(int index) const {
    if (scales_.replacing.load()) return defaultScale_;
    ScaleRef scale = scales_.at(index);
    return scale ? scale : defaultScale_;
}

int Plug::getNumScales() const {
    return scales_.size();
}

ScaleRef Plug::getScale(int index) const {
    return scaleOrDefault(index);
}

ScaleRef Plug::getActiveScale() const {
    return scaleOrDefault(activeIndex_.load());
}

ScaleRef Plug::getMorphScale() const {
    return scaleOrDefault(morphIndex_.load());
}

ScaleRef Plug::getRefScale() const {
    const int ref = refIndex_.load();
    // -2 follows the morph scale, so the reference moves when morphIndex_ does; other negative
    // values mean the default scale.
    if (ref == -2) return getMorphScale();
    if (ref < 0) return defaultScale_;
    return scaleOrDefault(ref);
}

int Plug::getRefScaleIndex() const {
    const int ref = refIndex_.load();
    // Only -2 is resolved to a real index; -1 is returned unchanged, so callers must expect it.
    return ref == -2 ? morphIndex_.load() : ref;
}

ScaleRef Plug::newScale() {
    // The scale follows the measure in force, which the editor may change.
    return ScaleRef(std::make_shared<Scale>(this, [this] { return interval_.get(); }, creators_.get()));
}

void Plug::insertScale(int position, ScaleRef scale) {
    // Until the flag falls again, lookups by index yield the default scale and do not touch the
    // list in between.
    scales_.replacing.store(true);
    scales_.insert(position, std::move(scale));
    scales_.replacing.store(false);
}

bool Plug::makeDefaultScale(int position, const char* source) {
    ScaleRef scale = createScale(source ? source : "default");
    // A failed load leaves the list as it was.
    if (!scale) return false;
    insertScale(position, std::move(scale));
    return true;
}

ScaleRef Plug::createScale(const std::string& source) {
    ScaleRef scale = newScale();
    // "default" is a keyword, not a path: it yields a new scale with nothing loaded. A failed load
    // returns an empty reference, and in neither case is the scale in the list yet.
    if (source != "default") {
        auto locked = scale.lock();
        if (!locked->loadFromPath(source)) return {};
    }
    return scale;
}

std::vector<ScaleRef> Plug::scaleListSnapshot() const {
    return *scales_.snapshot();
}

void Plug::setScaleList(std::vector<ScaleRef> next) {
    scales_.replacing.store(true);
    scales_.publish(std::move(next));
    scales_.replacing.store(false);
}

void Plug::queueRemovedScale(ScaleRef scale) {
    scales_.pushRemoved(std::move(scale));
}

void Plug::setScaleParameter(bool morph, int index) {
    // The selection is applied already: the reset this change runs has nothing
    // to select, and a selection it queued would land after later edits.
    (morph ? lastMorphParam_ : lastScaleParam_).store(index);
    setParameterPlain(morph ? kMorphScale : kScale, static_cast<float>(index), false);
}

void Plug::postGraphUpdate(Scale* scale) {
    // Only the active scale is graphed, and without an open editor no copy is made.
    if (graphHold_.load() || !scale || scale != getActiveScale().get() || !hasOpenEditor()) return;
    EngineEditor* editor = engineEditor_.load();
    if (editor->uiPage() != 2) {
        // The graph is recomputed when it is shown next.
        editor->setGraphStale();
        return;
    }
    auto snapshot = std::make_unique<GraphSnapshot>();
    {
        std::lock_guard<std::recursive_mutex> lock(*scale);
        // The last step is left out and the period travels in its own field: 12 steps give 11
        // ratios here. Copying under the scale's lock keeps steps, period and keys consistent with
        // each other.
        for (int s = 0; s + 1 < scale->getSize(); ++s) snapshot->steps.emplace_back(scale->stepNum(s), scale->stepDen(s));
        snapshot->period = {scale->periodNum(), scale->periodDen()};
        snapshot->keys = scale->mappedKeys();
    }
    {
        std::lock_guard<std::mutex> lock(graphMutex_);
        graphSnapshot_ = std::move(snapshot);
    }
    int32_t idle = 0;
    // The snapshot is in place before the flag goes from 0 to 1. If one is still pending the flag
    // stays, and the newer snapshot has replaced the older.
    graphPending_.compare_exchange_strong(idle, 1);
    graphCondition_.notify_all();
}

std::unique_ptr<GraphSnapshot> Plug::takeGraphSnapshot() {
    int32_t pending = 1;
    // Switching 1 to 0 claims the pending snapshot. Callers must accept null: nothing may be
    // pending, or an earlier take may already have fetched the newer snapshot this flag announced.
    if (!graphPending_.compare_exchange_strong(pending, 0)) return nullptr;
    std::lock_guard<std::mutex> lock(graphMutex_);
    return std::move(graphSnapshot_);
}

int Plug::sumTransposeOffsets() {
    int sum = 0;
    auto add = [&](Macros& list) {
        std::lock_guard<Macros> lock(list);
        if (list.countOfKind(kMacroKindTranspose) == 0) return;
        for (int i = 0; i < list.count(); ++i) {
            const Macro* m = list.at(i);
            if (m->bypass || m->type != kMacroKindTranspose || m->transposeType != 3) continue;
            // Parameter value 64 is no shift: 67 adds 3 and 60 subtracts 4. Macros that are
            // bypassed or of another transposeType add nothing.
            sum += static_cast<int>(std::lround(getParameterPlain(list.firstParameter() + i))) - 64;
        }
    };
    if (ScaleRef active = getActiveScale()) {
        auto locked = active.lock();
        add(locked->macros);
    }
    // The global list is added after the scale's lock is released.
    add(globalMacros_);
    return sum;
}

std::optional<std::vector<PrimeExponentRange>> Plug::getPrimeTableRows(int tag, int combinedMacro) {
    if (tag == tags::kGUISetupPrimeTable) return getGlobalPrimeTable();
    if (tag != tags::kGUIMacroPrimeTable || combinedMacro < 0) return std::nullopt;
    auto rowsOf = [](Macros& list, int index) -> std::optional<std::vector<PrimeExponentRange>> {
        std::lock_guard<Macros> lock(list);
        if (index >= list.count()) return std::nullopt;
        return list.at(index)->snapPrimes;
    };
    // Combined indices below kNumMacros are global macros; the rest count on into the active
    // scale's list, so kNumMacros + 2 is its third macro.
    if (combinedMacro < kNumMacros) return rowsOf(globalMacros_, combinedMacro);
    ScaleRef active = getActiveScale();
    auto locked = active.lock();
    return rowsOf(locked->macros, combinedMacro - kNumMacros);
}

std::optional<Ratio> Plug::getMacroInterval(int combinedMacro, int tag, int scale) {
    auto intervalOf = [tag](Macros& list, int index) -> std::optional<Ratio> {
        std::lock_guard<Macros> lock(list);
        if (index < 0 || index >= list.count()) return std::nullopt;
        const Ratio* r = list.at(index)->intervalForTag(tag);
        // The ratio is copied while the list is locked, since the pointer leads into a macro that
        // the edit log may remove afterwards.
        return r ? std::optional<Ratio>(*r) : std::nullopt;
    };
    if (combinedMacro < kNumMacros) return intervalOf(globalMacros_, combinedMacro);
    // A scale index out of range means the active scale.
    ScaleRef s = (scale < 0 || scale >= getNumScales()) ? getActiveScale() : getScale(scale);
    auto locked = s.lock();
    return intervalOf(locked->macros, combinedMacro - kNumMacros);
}

void Plug::setMacroLearnTarget(int combined) {
    // Only the check uses the remainder: 300 is tested as macro 8, but 300 itself is passed on as
    // the target.
    const int b = combined >= 292 ? combined % 292 : combined;
    // The editor calls this on its own thread while the edit log may be
    // inserting or removing macros: read each count under its list's mutex
    // (after the scale's, the order the edit log takes them in).
    auto countOf = [](Macros& list) {
        std::lock_guard<Macros> lock(list);
        return list.count();
    };
    int target = -1;
    if (b >= 0 && b < kNumMacros) {
        if (b < countOf(globalMacros_)) target = combined;
    } else if (b >= kNumMacros) {
        ScaleRef active = getActiveScale();
        if (active) {
            auto locked = active.lock();
            if (b - kNumMacros < countOf(locked->macros)) target = combined;
        }
    }
    // A macro that does not exist passes -1 on, and the parameter learn is then left alone.
    midi_.setMacroLearnTarget(target);
    // A macro learn and a parameter learn never wait together.
    if (target != -1) MIDIMap::instance().setLearnTag(-1);
}

ScaleSideOwner::ChordDisplay Plug::chordDisplay() const {
    const EngineEditor* editor = engineEditor_.load();
    if (!editor) return {};
    return {editor->valueDisplay(), editor->intervalDisplay()};
}

void Plug::publishNoteFilter(const uint32_t* bits) { binding_.setNoteFilter(bits); }

} // namespace zirade
