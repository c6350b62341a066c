// The texts the builders write: keys, scales and the interval measure.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <cstdio>

#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"

namespace zirade {

// The key must not be negative, as the remainder picks the note name. Key 61 takes name 1 and
// octave 5 plus the editor's offset; in format 2 its number shows as 3Dh.
std::string EditorMenus::keyTitle(int key) const {
    const EngineFace& engine = ed_.engine();
    const std::string name = engine.snapPreferences().getNoteName(key % 12);
    const int octave = key / 12 + ed_.octaveOffset();
    char text[64];
    if (engine.snapPreferences().getNoteFormat() == 2) std::snprintf(text, sizeof text, "%2.2Xh : %s%d", key, name.c_str(), octave);
    else std::snprintf(text, sizeof text, "%d : %s%d", key, name.c_str(), octave);
    return text;
}

// A missing scale still gets its number with an empty name: index 0 gives "1 : ".
std::string EditorMenus::scaleTitle(int index) const {
    ScaleRef s = ed_.engine().scaleReads().getScale(index);
    const std::string name = s ? s->getName() : std::string();
    char text[128]; // at most 127 characters shown
    std::snprintf(text, sizeof text, "%d : %s", index + 1, name.c_str());
    return text;
}

std::string EditorMenus::measureName() const {
    // Copies the name, so the capital never reaches the shared conversion. Only a plain a to z is
    // changed.
    std::string name = ed_.engine().scaleReads().getLIMConvert()->unitName;
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
    return name;
}

} // namespace zirade
