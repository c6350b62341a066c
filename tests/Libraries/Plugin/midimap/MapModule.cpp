// A module carrying its own copy of the framework: learns on its MIDI map and
// stores it under the key path it was built with.
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Plugin/VstEventList.h"

namespace {
MIDIMap& moduleMap() {
    static MIDIMap& map = [] () -> MIDIMap& {
        QuexGlobalPreferences::setKeyPathForInstance(MAP_MODULE_KEY);
        return MIDIMap::instance();
    }();
    return map;
}
} // namespace

extern "C" __attribute__((visibility("default"))) int mapModuleLearn(int tag, int cc) {
    MIDIMap& map = moduleMap();
    map.setLearnTag(tag);
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.midiData[0] = static_cast<char>(0xB0);
    e.midiData[1] = static_cast<char>(cc);
    e.midiData[2] = 64;
    VstEventList list;
    list.add(reinterpret_cast<VstEvent*>(&e));
    map.processEvents(list.getEvents(), nullptr);
    MIDIMap::storeInstanceIfChanged();
    return map.getTag(cc);
}

extern "C" __attribute__((visibility("default"))) int mapModuleTag(int cc) {
    return moduleMap().getTag(cc);
}
