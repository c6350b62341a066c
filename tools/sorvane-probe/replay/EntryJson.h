// Edit-log entries written as JSON objects: {"kind":K, field: value, ...}.
// Each kind is made by its factory; the fields present replace the
// factory's values. Lists are arrays, step ratios [step, num, den] triples,
// carried scales scale JSON objects. Used on one thread at a time.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/model/ScaleRef.h"

#include <functional>
#include <string>

struct JsonNode;

namespace zirade {

struct EntryJsonContext {
    // A new scale of the processing object, read from scale JSON.
    std::function<ScaleRef(const JsonNode*)> scaleFromJson;
    // A file source as the engine should see it (relative paths resolved).
    std::function<std::string(const std::string&)> resolvePath;
};

// The entry an object describes; empty with a reason when it describes none.
EDLEntryPtr entryFromJson(const JsonNode* object, const EntryJsonContext& context, std::string& error);

// Whether entryFromJson knows the kind.
bool isEntryKindReadable(int kind);

} // namespace zirade
