// What the client's processing object asks of its editor: its settings in the
// saved state. The editor lives above this layer; the bundle installs the
// factory that makes it (Plug::setEditorFactory).
// Threads: the state calls run on whatever thread the host saves and loads on.
#pragma once

#include <memory>

struct JsonNode;

namespace midiclient {

class Plug;

class ClientEditor {
public:
    virtual ~ClientEditor() = default;
    // Adds the editor's keys to the state's root object.
    virtual void saveUISettings(JsonNode* root, bool isPreset) = 0;
    // Reads them back from a loaded state's root object.
    virtual void loadUISettings(const JsonNode* root, bool isPreset) = 0;
};

using ClientEditorFactory = std::unique_ptr<ClientEditor> (*)(Plug& plug);

} // namespace midiclient
