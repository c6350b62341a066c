// One column of a row table: what each row builds for it. Plain data, copied
// by the table under its lock.
#pragma once

#include <cstdint>
#include <string>

struct TableColumn {
    // 0 row number from 1, 1 row number from 0, 2 fixed text, 3 named value text,
    // 4 value text, 5 selector, 6 toggle, 7 link toggle, 8 option menu, 9 kick button.
    int kind = 2;
    float x = 0;
    float width = 0; // 0 or less: no cell
    int tagBase = -1;
    uint32_t colour = 0xFFCCCCCC;
    int second = 0;
    bool readOnly = false;
    int alignment = 0;
    bool hasText = false;
    std::string text;
    bool tagPerRow = false;

    // The cell's control tag in a row.
    long tagFor(int row) const { return tagBase == -1 ? -1 : tagPerRow ? tagBase + row : tagBase; }
};
