// What the keyboard's map menu offers on a key, which step a choice maps,
// and the steps a dragged "tuningtable" list carries. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct JsonNode;

namespace zirade::keymenu {

struct MenuInput {
    bool generated = false;  // made by a scale generator
    int autoMapTag = -1;     // automatic mapping, -1 none
    int menuKey = 0;
    int mapStart = 0;
    int mapSize = 12;
    int mappedPositions = 12; // map positions that map a step
    bool keyMapped = true;
    bool keyIsReference = false;
};

struct MenuItems {
    bool mapToStep = false;     // the "Map To Step..." sub-menu
    bool removeMapping = false;
    bool setMapStart = false;
    bool setReference = false;
    bool referenceEnabled = false;
};

MenuItems menuItems(const MenuInput& in);
// "Tonic" for entry 0, else "Step <n>".
std::string stepEntryText(int entry);
// The step a sub-menu entry maps, shifted by the transposition.
int chosenStep(int entry, int transposition, int steps);
// The map position of a key.
int mapPosition(int key, int mapStart, int mapSize);

// Steps of a dragged "tuningtable" list: 1..128 whole numbers in 0..steps
// (the period step), anything else refuses the whole drag; steps at or past
// `steps` are skipped. False when refused or nothing is left.
bool tuningTableSteps(const JsonNode* list, int steps, std::vector<int32_t>& out);

} // namespace zirade::keymenu
