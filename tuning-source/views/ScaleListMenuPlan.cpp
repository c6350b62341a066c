/*
 * Decides from counts and menu values alone what the list menu offers and what a choice should
 * lead to, leaving the posting to the caller. The entry texts double as command names:
 * listMenuEntries produces them and listCommandOf recognises them by prefix, so a changed wording
 * must be changed in both.
 */
#include "tuning-source/views/ScaleListMenuPlan.h"

namespace zirade::views {

using namespace scalelisttags;

std::vector<std::string> listMenuEntries(int rowCount, int selectedCount) {
    std::vector<std::string> e;
    if (rowCount <= 0 || selectedCount <= 0) return e;
    const bool one = selectedCount == 1;
    if (one) e.push_back("Insert");
    // A single remaining row gets no Delete entry; deleteRows itself would return that row.
    if (rowCount > 1) e.push_back("Delete");
    if (one) {
        e.push_back("Load file...");
        e.push_back("Save file...");
    } else {
        e.push_back("Save files...");
    }
    e.push_back("Export");
    e.push_back("Bulk export");
    e.push_back("Apply mapping");
    if (one) e.push_back("Rename...");
    return e;
}

ListCommand listCommandOf(const std::string& text) {
    // "Save files" must stand before "Save file", because "Save files..." begins with both.
    // Entries without a prefix here, such as "Export", give kNone.
    static const struct {
        const char* prefix;
        ListCommand command;
    } kTable[] = {{"Delete", ListCommand::kDelete},      {"Load", ListCommand::kLoad},
                  {"Rename", ListCommand::kRename},      {"Save files", ListCommand::kSaveFiles},
                  {"Save file", ListCommand::kSaveFile}, {"Bulk", ListCommand::kBulk}};
    for (const auto& row : kTable)
        if (text.rfind(row.prefix, 0) == 0) return row.command;
    return ListCommand::kNone;
}

std::vector<int> deleteRows(int menuRow, const std::vector<int>& selected, int rowCount) {
    if (selected.size() < 2) return {menuRow};
    // With three rows all selected, rows 1 and 2 are returned and row 0 stays, so the list keeps a
    // scale.
    const bool all = int(selected.size()) >= rowCount;
    std::vector<int> rows;
    for (int r : selected)
        if (!(all && r == 0)) rows.push_back(r);
    return rows;
}

TypeChoicePlan typeChoicePlan(int currentCreator, int value) {
    TypeChoicePlan p;
    if (value >= 2) {
        const int g = value - 2;
        // Choosing the current generator again posts nothing. Value 5 means generator 3: a free
        // scale enters the creator first, while a generated one only switches.
        if (currentCreator == g) return p;
        p.postsNothing = false;
        p.priorityKind36 = currentCreator < 0;
        p.enterCreator = currentCreator < 0;
        p.selectCreator = g;
    } else if (value == 0 && currentCreator >= 0) {
        p.postsNothing = false;
        p.exitCreator = true;
    }
    return p;
}

// Menu tag 91021 with value 2 gives mapping tag 602 and 3 octaves; 91020 with value 0 gives 601
// and a map size equal to steps. When the result is false, out is left untouched.
bool presetMapPlan(int menuTag, int value, bool generated, int autoMappingTag, int steps, PresetMapPlan& out) {
    const int mappingTag = menuTag - kMappingTagOffset;
    if (mappingTag < 601 || mappingTag > 612 || value < 0) return false;
    const bool continuous = menuTag == kMapChromatic;
    // The chromatic, white and black parents hold only sub-menus besides Continuous.
    if ((menuTag == kMapWhite || menuTag == kMapBlack) || (continuous && value != 0)) return false;
    if (!continuous && value > 9) return false;
    out = PresetMapPlan{};
    out.autoMapOffFirst = generated && autoMappingTag != -1;
    out.mappingTag = mappingTag;
    out.mapSize = continuous ? steps : -1;
    out.octaves = continuous ? -1 : value + 1;
    return true;
}

} // namespace zirade::views
