/*
 * Links the registered resource tables into one list and searches it from the newest table to the
 * oldest, folding only ASCII letters when it compares.
 */
#include "platform/vst3/EmbeddedResources.h"

namespace sorvane {

namespace {

// Constant-initialised, so registration works whatever the order of static
// initialisers.
const EmbeddedResources::Registrar* head = nullptr;

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

// Goes to the front of the list and keeps only pointers, so the registrar and its table must
// outlive later lookups.
EmbeddedResources::Registrar::Registrar(const EmbeddedResource* t, size_t n) : table(t), count(n), next(head) {
    head = this;
}

// Where two tables hold the same name and type, the one registered last wins.
const EmbeddedResource* EmbeddedResources::find(std::string_view name, std::string_view type) {
    for (const Registrar* r = head; r; r = r->next)
        for (size_t i = 0; i < r->count; ++i)
            if (equalNoCase(r->table[i].name, name) && equalNoCase(r->table[i].type, type)) return &r->table[i];
    return nullptr;
}

} // namespace sorvane
