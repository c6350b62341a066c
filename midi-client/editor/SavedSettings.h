// The client editor's own keys in the saved state: the two bend-range links,
// the output port's name and the device ID's hexadecimal display, kept in the
// framework's "settings" object. Plain functions on trees the caller owns;
// called on the thread that saves or loads the state.
#pragma once

#include <string>

struct JsonNode;

namespace midiclient {

struct SavedSettings {
    bool pitchBendInLink = true;
    bool pitchBendOutLink = true;
    std::string midiOutPortName = "HOST";
    bool deviceIdHex = false;
};

// Appends "pnInLink", "pnOutLink", "MidiOutPort" (when the name is not
// empty) and "deviceIDAltText" to the settings object.
void writeSavedSettings(JsonNode* settings, const SavedSettings& s);
// Reads the keys (any letter case) that are present: a boolean is true unless
// it is false; a "MidiOutPort" that is not a string leaves the name.
// Answers whether "MidiOutPort" was read.
bool readSavedSettings(const JsonNode* settings, SavedSettings& s);

} // namespace midiclient
