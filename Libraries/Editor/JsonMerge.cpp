#include "Libraries/Editor/JsonMerge.h"

#include <cstring>

#include "Libraries/Framework/JsonNode.h"

namespace {

// The member of object named key: the one after the last match when its key is
// byte-equal (the usual case of trees in the same order), else any, ignoring case.
const JsonNode* findMember(const JsonNode* object, const JsonNode* afterLast, const char* key) {
    if (!key) return nullptr;
    const JsonNode* next = afterLast ? afterLast->next : object->child;
    if (next && next->key && std::strcmp(next->key, key) == 0) return next;
    for (const JsonNode* m = object->child; m; m = m->next)
        if (m->key && jsonStrCaseCmp(m->key, key) == 0) return m;
    return nullptr;
}

JsonNode* valueOf(const JsonNode* entry) {
    for (JsonNode* m = entry->child; m; m = m->next)
        if (m->key && jsonStrCaseCmp(m->key, "value") == 0) return m;
    return nullptr;
}

} // namespace

void jsonMergeObject(const JsonNode* source, JsonNode* destination) {
    if (!source || !destination) return;
    const JsonNode* lastCategory = nullptr;
    for (JsonNode* d = destination->child; d; d = d->next) {
        const JsonNode* s = findMember(source, lastCategory, d->key);
        if (!s) continue;
        lastCategory = s;
        const JsonNode* lastItem = nullptr;
        for (JsonNode* di = d->child; di; di = di->next) {
            const JsonNode* si = findMember(s, lastItem, di->key);
            if (!si) continue;
            lastItem = si;
            JsonNode* dv = valueOf(di);
            const JsonNode* sv = valueOf(si);
            // Only numbers move: a text in the saved tree never reaches the current one.
            if (!dv || !sv || jsonKind(sv) != JsonNumber) continue;
            dv->valueDouble = sv->valueDouble;
            dv->valueInt = sv->valueInt;
        }
    }
}
