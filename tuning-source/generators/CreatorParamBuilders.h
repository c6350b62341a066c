// Short forms for the creators' parameter lists.
#pragma once

#include "tuning-source/generators/CreatorParam.h"

namespace zirade {

// Fields not passed in keep their defaults: panel display, ratio entry 0, no table cell. The
// strings are copied from the pointers, which must not be null.
inline CreatorParam panelParam(const char* group, int row, const char* name, float x, float y, float w, float h,
                               float labelWidth, const char* help) {
    CreatorParam p;
    p.groupKey = group;
    p.indexInGroup = row;
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.labelWidth = labelWidth;
    p.name = name;
    p.help = help;
    return p;
}

// Each generator parameter uses row 0 of its group; the display set by panelParam is then
// overridden.
inline CreatorParam generatorParam(const char* name, float y, float w, float h, int ratioEntry, const char* help) {
    CreatorParam p = panelParam("QuexSoundGenerators", 0, name, 0, y, w, h, 112, help);
    p.display = kCreatorDisplayGenerator;
    p.ratioEntry = ratioEntry;
    return p;
}

// Position and size stay zero; the cell is identified by its table row and column instead.
inline CreatorParam cellParam(const char* group, int row, const char* name, int tableRow, int column, int ratioEntry,
                              bool canDisable, const char* help) {
    CreatorParam p;
    p.groupKey = group;
    p.indexInGroup = row;
    p.display = kCreatorDisplayCell;
    p.ratioEntry = ratioEntry;
    p.canDisable = canDisable;
    p.tableRow = tableRow;
    p.tableColumn = column;
    p.name = name;
    p.help = help;
    return p;
}

} // namespace zirade
