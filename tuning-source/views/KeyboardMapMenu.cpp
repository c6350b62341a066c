/*
 * Decides what the key context menu offers and turns the user's choice, or a dragged list, into
 * step numbers. menuItems picks the entries from the scale's kind and the key's place in the map.
 * chosenStep and mapPosition both fold their sums into range through wrap, and tuningTableSteps
 * checks a JSON list before its numbers are used. Nothing is kept between calls.
 */
#include "tuning-source/views/KeyboardMapMenu.h"

#include <algorithm>
#include <cmath>

#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/views/KeyGeometry.h"

namespace zirade::keymenu {

namespace {
int wrap(int value, int modulus) {
    // C++ remainders keep the sign of the dividend, so a negative one is lifted: wrap(-1, 12)
    // gives 11. A modulus below 1 counts as 1, which avoids dividing by zero.
    modulus = std::max(1, modulus);
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}
} // namespace

MenuItems menuItems(const MenuInput& in) {
    MenuItems items;
    const int m = std::clamp(in.mapSize, 1, keys::kKeyCount);
    const int a = keys::mapRangeStart(in.mapStart, m);
    if (!in.generated || in.autoMapTag == -1) {
        if (in.menuKey >= a && in.menuKey < a + m) {
            items.mapToStep = true;
            items.removeMapping = in.mappedPositions >= 2 && in.keyMapped;
        }
        items.setMapStart = true;
    } else {
        const bool chromatic = in.autoMapTag >= 614 && in.autoMapTag <= 617;
        const bool white = in.autoMapTag >= 618 && in.autoMapTag <= 621;
        const bool black = in.autoMapTag >= 622 && in.autoMapTag <= 625;
        const bool keyBlack = keys::isBlack(in.menuKey);
        items.setMapStart = chromatic || (white && !keyBlack) || (black && keyBlack);
    }
    items.setReference = in.keyMapped;
    items.referenceEnabled = in.keyMapped && !in.keyIsReference;
    return items;
}

std::string stepEntryText(int entry) { return entry == 0 ? "Tonic" : "Step " + std::to_string(entry); }

int chosenStep(int entry, int transposition, int steps) { return wrap(entry + transposition, steps); }

int mapPosition(int key, int mapStart, int mapSize) { return wrap(key - mapStart, mapSize); }

bool tuningTableSteps(const JsonNode* list, int steps, std::vector<int32_t>& out) {
    out.clear();
    if (!list || (list->type & JsonKindMask) != JsonArray) return false;
    auto refuse = [&] {
        out.clear();
        return false;
    };
    int count = 0;
    for (const JsonNode* e = list->child; e; e = e->next) {
        if (++count > keys::kKeyCount) return refuse();
        if ((e->type & JsonKindMask) != JsonNumber) return refuse();
        // With 12 steps, the list 0, 7, 12 leaves 0 and 7. The list 12 alone is valid but leaves
        // nothing, so the answer is false.
        const double v = e->valueDouble;
        // Negative, fractional or huge steps never reach the map arithmetic.
        if (!(v >= 0 && v <= double(steps)) || std::floor(v) != v) return refuse();
        if (int(v) < steps) out.push_back(int32_t(v));
    }
    if (count == 0) return false;
    return !out.empty();
}

} // namespace zirade::keymenu
