/*
 * Writes the editor's settings as items of a JSON object and reads them back over a struct, whose
 * earlier values stay for absent keys. The reader's answer concerns the port name alone, so flags
 * may have been taken over even when it is false.
 */
#include "midi-client/editor/SavedSettings.h"

#include "Libraries/Framework/JsonNode.h"

namespace midiclient {

void writeSavedSettings(JsonNode* settings, const SavedSettings& s) {
    if (!settings) return;
    jsonAddItemToObject(settings, "pnInLink", jsonCreateBool(s.pitchBendInLink));
    jsonAddItemToObject(settings, "pnOutLink", jsonCreateBool(s.pitchBendOutLink));
    // With no key written, a later read keeps the name it had and answers false.
    if (!s.midiOutPortName.empty())
        jsonAddItemToObject(settings, "MidiOutPort", jsonCreateString(s.midiOutPortName.c_str()));
    jsonAddItemToObject(settings, "deviceIDAltText", jsonCreateBool(s.deviceIdHex));
}

bool readSavedSettings(const JsonNode* settings, SavedSettings& s) {
    if (!settings || jsonKind(settings) != JsonObject) return false;
    auto flag = [&](const char* key, bool& into) {
        // Even a number 0 sets the flag to true.
        if (const JsonNode* n = jsonGetObjectItem(settings, key)) into = jsonKind(n) != JsonFalse;
    };
    flag("pnInLink", s.pitchBendInLink);
    flag("pnOutLink", s.pitchBendOutLink);
    flag("deviceIDAltText", s.deviceIdHex);
    const JsonNode* port = jsonGetObjectItem(settings, "MidiOutPort");
    if (!port || jsonKind(port) != JsonString || !port->valueString) return false;
    s.midiOutPortName = port->valueString;
    return true;
}

} // namespace midiclient
