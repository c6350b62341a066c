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
    if (ref == -2) return getMorphScale();
    if (ref < 0) return defaultScale_;
    return scaleOrDefault(ref);
}

int Plug::getRefScaleIndex() const {
    const int ref = refIndex_.load();
    return ref == -2 ? morphIndex_.load() : ref;
}

ScaleRef Plug::newScale() {
    auto converter = limConvert_;
    return ScaleRef(std::make_shared<Scale>(this, [converter] { return converter; }, creators_.get()));
}

void Plug::insertScale(int position, ScaleRef scale) {
    scales_.replacing.store(true);
    scales_.insert(position, std::move(scale));
    scales_.replacing.store(false);
}

bool Plug::makeDefaultScale(int position, const char* source) {
    ScaleRef scale = createScale(source ? source : "default");
    if (!scale) return false;
    insertScale(position, std::move(scale));
    return true;
}

ScaleRef Plug::createScale(const std::string& source) {
    ScaleRef scale = newScale();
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
        for (int s = 0; s + 1 < scale->getSize(); ++s) snapshot->steps.emplace_back(scale->stepNum(s), scale->stepDen(s));
        snapshot->period = {scale->periodNum(), scale->periodDen()};
        snapshot->keys = scale->mappedKeys();
    }
    {
        std::lock_guard<std::mutex> lock(graphMutex_);
        graphSnapshot_ = std::move(snapshot);
    }
    int32_t idle = 0;
    graphPending_.compare_exchange_strong(idle, 1);
    graphCondition_.notify_all();
}

std::unique_ptr<GraphSnapshot> Plug::takeGraphSnapshot() {
    int32_t pending = 1;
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
            sum += static_cast<int>(std::lround(getParameterPlain(list.firstParameter() + i))) - 64;
        }
    };
    if (ScaleRef active = getActiveScale()) {
        auto locked = active.lock();
        add(locked->macros);
    }
    add(globalMacros_);
    return sum;
}

std::optional<std::vector<PrimeExponentRange>> Plug::getPrimeTableRows(int tag, int combinedMacro) {
    if (tag == tags::kGUISetupPrimeTable) return globalPrimes_;
    if (tag != tags::kGUIMacroPrimeTable || combinedMacro < 0) return std::nullopt;
    auto rowsOf = [](Macros& list, int index) -> std::optional<std::vector<PrimeExponentRange>> {
        std::lock_guard<Macros> lock(list);
        if (index >= list.count()) return std::nullopt;
        return list.at(index)->snapPrimes;
    };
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
        return r ? std::optional<Ratio>(*r) : std::nullopt;
    };
    if (combinedMacro < kNumMacros) return intervalOf(globalMacros_, combinedMacro);
    ScaleRef s = (scale < 0 || scale >= getNumScales()) ? getActiveScale() : getScale(scale);
    auto locked = s.lock();
    return intervalOf(locked->macros, combinedMacro - kNumMacros);
}

void Plug::setMacroLearnTarget(int combined) {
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
    midi_.setMacroLearnTarget(target);
    // A macro learn and a parameter learn never wait together.
    if (target != -1) MIDIMap::instance().setLearnTag(-1);
}

namespace {

void setKeyBits(std::array<uint32_t, 64>& bits, int low, int high, int channel) {
    for (int c = 0; c < 16; ++c) {
        if (channel >= 0 && channel < 16 && c != channel) continue;
        for (int k = std::max(low, 0); k <= std::min(high, 127); ++k)
            bits[static_cast<size_t>(4 * c + k / 32)] |= 1u << (k % 32);
    }
}

void setPackedKey(std::array<uint32_t, 64>& bits, int32_t packed) {
    const int key = packed & 0x7f;
    const int channel = static_cast<int>((static_cast<uint32_t>(packed) >> 16) & 0xffff) - 1;
    setKeyBits(bits, key, key, channel);
}

void addMacroControlNotes(std::array<uint32_t, 64>& bits, Macros& macros) {
    std::lock_guard<Macros> lock(macros);
    for (int i = 0; i < macros.count(); ++i) {
        const Macro* m = macros.at(i);
        if (m->midiControl == 5) {
            const MacroNoteRange r = MacroNoteRange::unpack(m->midiCC);
            setKeyBits(bits, r.low, r.high, r.channel);
        }
        if (m->bypass) continue;
        if (m->type == kMacroKindRandomise && m->regenTrigger == 2) setPackedKey(bits, m->regenMidi);
        if (m->type == kMacroKindTranspose && m->transposeType > 1 && m->allowDrift && m->resetDriftTrigger == 2)
            setPackedKey(bits, m->resetDriftMidi);
    }
}

} // namespace

void Plug::updateControlNotes() {
    std::array<uint32_t, 64> bits{};
    if (midi_.getScaleMidiControl(false) == 5) {
        const MacroNoteRange r = MacroNoteRange::unpack(midi_.getScaleMidi(false));
        setKeyBits(bits, r.low, r.high, r.channel);
    }
    if (midi_.getScaleMidiControl(true) == 5) {
        const MacroNoteRange r = MacroNoteRange::unpack(midi_.getScaleMidi(true));
        setKeyBits(bits, r.low, r.high, r.channel);
    }
    if (ScaleRef active = getActiveScale()) {
        auto locked = active.lock();
        addMacroControlNotes(bits, locked->macros);
    }
    addMacroControlNotes(bits, globalMacros_);
    {
        std::lock_guard<std::mutex> lock(filterMutex_);
        controlNoteBits_ = bits;
    }
    for (size_t w = 0; w < bits.size(); ++w) controlNoteMirror_[w].store(bits[w], std::memory_order_relaxed);
    if (filterControlNotes_.load()) releaseControlNotes(bits);
}

// A key that became a control note while it sounds is released, on the lowest
// channel it sounds on, in the engine and in the synthesizer.
void Plug::releaseControlNotes(const std::array<uint32_t, 64>& controlBits) {
    auto group = std::make_unique<EDLGroupEntry>();
    const int active = getActiveScaleIndex();
    for (int k = 0; k < 128; ++k) {
        const uint16_t channels = soundingChannels_[static_cast<size_t>(k)].load();
        if (channels == 0) continue;
        bool control = false;
        for (int c = 0; c < 16 && !control; ++c)
            control = (controlBits[static_cast<size_t>(4 * c + k / 32)] >> (k % 32)) & 1u;
        if (!control) continue;
        int lowest = 0;
        while (!(channels & (1u << lowest))) ++lowest;
        group->entries.push_back(
            std::make_unique<KeyboardEDLEntry>(KeyboardEDLEntry::kNoteOff, active, k, -1, uint8_t{1}, -1));
        VstMidiEvent off{};
        off.type = kVstMidiType;
        off.byteSize = sizeof(VstMidiEvent);
        off.flags = kVstMidiEventIsRealtime;
        off.midiData[0] = static_cast<char>(0x80 | lowest);
        off.midiData[1] = static_cast<char>(k);
        queueSynthEvent(off);
    }
    if (group->entries.empty()) return;
    EDLEntryPtr entry = std::move(group);
    EDLEntryList discarded;
    applyEntry(entry, discarded);
}

void Plug::updateNoteFilter() {
    std::array<uint32_t, 64> bits{};
    if (filterControlNotes_.load()) {
        std::lock_guard<std::mutex> lock(filterMutex_);
        bits = controlNoteBits_;
    }
    if (filterUnmapped_.load()) {
        if (ScaleRef active = getActiveScale()) {
            auto s = active.lock();
            for (int k = 0; k < 128; ++k)
                if (s->stepOfKey(k) < 0) setKeyBits(bits, k, k, -1);
        }
    }
    {
        std::lock_guard<std::mutex> lock(filterMutex_);
        noteFilter_ = bits;
    }
    if (isRegisteredMaster() && !isBypassed()) binding_.setNoteFilter(bits.data());
}

std::array<uint32_t, 64> Plug::noteFilter() const {
    std::lock_guard<std::mutex> lock(filterMutex_);
    return noteFilter_;
}

} // namespace zirade
