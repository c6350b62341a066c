/*
 * Turns control changes into parameter moves through a table from controller number to tag, and
 * keeps that table in the registry as a JSON array of integers. processEvents completes a waiting
 * learn, then looks the controller up and calls setParameterAutomated. A completed learn only
 * raises the changed flag and wakes the idle timer; storeIfChanged does the slow write later,
 * under storeMutex.
 */
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Plugin/IdleTimer.h"

#include <cstring>

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Plugin/VstEventList.h"
#include "platform/vst2/AudioEffect.h"

namespace {

std::atomic<MIDIMap*> gInstance{nullptr};
std::atomic<MIDIMap::StoreObserver> gObserver{nullptr};

constexpr size_t kStoredTextBytes = 4096;

} // namespace

MIDIMap& MIDIMap::instance() {
    // The pointer is published only after the constructor has loaded the map, so
    // storeInstanceIfChanged can find it through gInstance without creating it as a side effect.
    static MIDIMap* map = [] {
        static MIDIMap object(QuexGlobalPreferences::instance().getKeyPath());
        gInstance.store(&object, std::memory_order_release);
        return &object;
    }();
    return *map;
}

void MIDIMap::storeInstanceIfChanged() {
    if (MIDIMap* map = gInstance.load(std::memory_order_acquire)) map->storeIfChanged();
}

void MIDIMap::setStoreObserver(StoreObserver observer) {
    gObserver.store(observer, std::memory_order_release);
}

MIDIMap::MIDIMap(std::string path) : keyPath(std::move(path)) {
    for (auto& e : ccToTag) e.store(-1, std::memory_order_relaxed);
    load();
}

void MIDIMap::load() {
    // Clearing first means a missing value or unparsable text leaves an empty map, not a mix of
    // old and new entries.
    for (auto& e : ccToTag) e.store(-1, std::memory_order_relaxed);
    learnTag.store(-1, std::memory_order_release);
    char text[kStoredTextBytes];
    if (!readRegistryValue(keyPath, "MIDIMap", text, sizeof text)) return;
    const char* p = text;
    while (*p >= 1 && *p <= 32) ++p;
    JsonNode* root = jsonParse(p);
    if (!root) return;
    int i = 0;
    // The position in the array is the controller number: [-1,7] maps controller 1 to tag 7.
    // Entries past the table are ignored, and a short array leaves the rest at -1.
    for (const JsonNode* child = root->child; child && i < kNumControllers; child = child->next, ++i) {
        int tag = 0;
        if (jsonKind(child) == JsonNumber) tag = child->valueInt;
        else if (jsonKind(child) == JsonTrue) tag = 1;
        ccToTag[i].store(tag < 0 ? -1 : tag, std::memory_order_relaxed);
    }
    jsonDelete(root);
}

void MIDIMap::write() {
    int values[kNumControllers];
    for (int i = 0; i < kNumControllers; ++i) values[i] = ccToTag[i].load(std::memory_order_relaxed);
    JsonPtr array(jsonCreateIntArray(values, kNumControllers));
    JsonText text(array ? jsonPrintUnformatted(array.get()) : nullptr);
    if (!text) return;
    if (StoreObserver observer = gObserver.load(std::memory_order_acquire)) observer(text.get());
    // A failed write leaves the map as it is; the next change writes it whole again.
    writeRegistryValue(keyPath, "MIDIMap", text.get());
}

void MIDIMap::save() {
    std::lock_guard lock(storeMutex);
    // Cleared before the table is read, so a learn that lands during the write raises the flag
    // again and is stored next time.
    changed.store(false, std::memory_order_release);
    write();
}

bool MIDIMap::storeIfChanged() {
    if (!changed.load(std::memory_order_acquire)) return false;
    // The test above spares the lock when nothing changed; the exchange repeats it because another
    // thread may have stored the map meanwhile.
    std::lock_guard lock(storeMutex);
    if (!changed.exchange(false, std::memory_order_acq_rel)) return false;
    write();
    return true;
}

int MIDIMap::getTag(int cc) const {
    return cc >= 0 && cc < kNumControllers ? ccToTag[cc].load(std::memory_order_acquire) : -1;
}

int MIDIMap::controllerForTag(int tag) const {
    if (tag < 0) return -1;
    for (int i = 0; i < kNumControllers; ++i)
        if (ccToTag[i].load(std::memory_order_acquire) == tag) return i;
    return -1;
}

void MIDIMap::unlearn(int tag) {
    for (auto& e : ccToTag) {
        // A failed exchange overwrites expected, so each entry needs a fresh copy.
        int expected = tag;
        e.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
    }
    save();
}

float MIDIMap::controllerValue(int value) {
    // Two slopes meet at 64: 32 gives 32 / 128 = 0.25, and 96 gives 0.5 + 32 * 0.5 / 63, about
    // 0.754.
    const double v = value <= 64 ? value / 128.0 : 0.5 + (value - 64) * 0.5 / 63.0;
    return static_cast<float>(v);
}

void MIDIMap::processEvents(const VstEvents* events, AudioEffect* effect, bool learn) {
    if (!events) return;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = eventArray(events)[i];
        if (!e) continue;
        const unsigned char* bytes;
        if (e->type == kVstMidiType)
            bytes = reinterpret_cast<const unsigned char*>(reinterpret_cast<const VstMidiEvent*>(e)->midiData);
        else if (e->type == kVstMidiCopyType)
            bytes = reinterpret_cast<const unsigned char*>(e) + 20;
        else
            continue;
        if ((bytes[0] & 0xF0) != 0xB0) continue;
        const int cc = bytes[1] & 0x7F;
        const int value = bytes[2] & 0x7F;
        // Taken by exchange: one event completes one learn.
        const int learning = learn ? learnTag.exchange(-1, std::memory_order_acq_rel) : -1;
        if (learning != -1) {
            // The tag is first taken from the controllers that hold it, so the learn moves it to
            // cc and doesn't add a second one.
            for (auto& entry : ccToTag) {
                int expected = learning;
                entry.compare_exchange_strong(expected, -1, std::memory_order_acq_rel);
            }
            ccToTag[cc].store(learning, std::memory_order_release);
            changed.store(true, std::memory_order_release); // stored by the idle timer
            IdleTimer::wake();
        }
        // Read after the learn, so the event that teaches a controller also moves its new
        // parameter.
        const int tag = ccToTag[cc].load(std::memory_order_acquire);
        if (tag >= 0 && effect) effect->setParameterAutomated(tag, controllerValue(value));
    }
}
