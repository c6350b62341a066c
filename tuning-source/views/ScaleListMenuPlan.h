// The scale list's menus as plain data: the list menu's entries by selection
// and list size, the rows "Delete" removes, what a type-menu choice posts and
// which mapping presets a choice of the mapping-preset menu applies.
// Pure; any thread.
#pragma once

#include <string>
#include <vector>

namespace zirade::views {

// Menu tags of the scale list.
namespace scalelisttags {
constexpr int kInsertRowMenu = 91000, kInsertRowFolders = 91001, kListMenu = 91002, kInsertSub = 91003;
constexpr int kAboveMenu = 91004, kAboveFolders = 91005, kBelowMenu = 91006, kBelowFolders = 91007;
constexpr int kExportOne = 91008, kExportSeveral = 91009, kTypeMenu = 91010;
constexpr int kNewInsertRow = 91011, kNewAbove = 91012, kNewBelow = 91013;
constexpr int kCopyInsertRow = 91014, kCopyAbove = 91015, kCopyBelow = 91016;
constexpr int kApplyMapping = 91017, kApplyMappingFolders = 91018, kMappingPresets = 91019;
constexpr int kMapChromatic = 91020, kMapWhite = 91024, kMapBlack = 91028;
// A mapping-preset choice's mapping tag is its menu tag minus this.
constexpr int kMappingTagOffset = 90419;
constexpr int kMaxScales = 128;
} // namespace scalelisttags

// The list menu's top-level entries, in order; empty with no rows or no
// selected row.
std::vector<std::string> listMenuEntries(int rowCount, int selectedCount);

// The command a list-menu entry text names (compared as a prefix, in order).
enum class ListCommand { kNone, kDelete, kLoad, kRename, kSaveFiles, kSaveFile, kBulk };
ListCommand listCommandOf(const std::string& text);

// The rows "Delete" removes: the menu row with fewer than two selected; else
// the selected rows in order, without row 0 when every row is selected.
std::vector<int> deleteRows(int menuRow, const std::vector<int>& selectedInRowOrder, int rowCount);

// A type-menu choice for one scale.
struct TypeChoicePlan {
    bool postsNothing = true;
    bool priorityKind36 = false;  // pushed alone, before the group
    bool enterCreator = false;    // group: enterScaleCreator, then creatorSelect
    int selectCreator = -1;       // generator to select, -1 none
    bool exitCreator = false;     // pushed alone: exitScaleCreatorOk
};
// currentCreator: the scale's generator, -1 for a free scale; value: the
// menu entry (0 "Free", 1 separator, 2 + generator index).
TypeChoicePlan typeChoicePlan(int currentCreator, int value);

// One scale's mapping-preset entries.
struct PresetMapPlan {
    bool autoMapOffFirst = false; // setAutoMap -1 first
    int mappingTag = 0;           // 601..612
    int mapSize = -1;             // -1 keeps
    int octaves = -1;
};
// menuTag: 91020..91031 (an octave sub-menu or "Map chromatically" itself for
// Continuous); value: the entry index. False for a choice that is no preset.
bool presetMapPlan(int menuTag, int value, bool generated, int autoMappingTag, int steps, PresetMapPlan& out);

} // namespace zirade::views
