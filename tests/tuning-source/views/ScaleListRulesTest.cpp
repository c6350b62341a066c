// The scale list's rules as tables: clicks, keys and the rows to select; the
// list, type and mapping-preset menus; exports; the "Scales" folder fixture
// and the insert choices; drag and drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Utils/Alerts.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/ScaleFolderMenu.h"
#include "tuning-source/views/ScaleListClicks.h"
#include "tuning-source/views/ScaleListDrop.h"
#include "tuning-source/views/ScaleListExports.h"
#include "tuning-source/views/ScaleListMenuPlan.h"

using namespace zirade;
using namespace zirade::views;

namespace {

// Turns row numbers into one flag per row: flags(5, {2}) gives 0, 0, 1, 0, 0. The numbers must lie
// in 0 .. rows - 1, since they index the vector directly.
std::vector<uint8_t> flags(int rows, std::vector<int> on) {
    std::vector<uint8_t> f(rows, 0);
    for (int r : on) f[r] = 1;
    return f;
}

// The reverse of flags. Rows come out in ascending order, whatever order they were selected in.
std::vector<int> rowsOf(const std::vector<uint8_t>& f) {
    std::vector<int> out;
    for (int r = 0; r < int(f.size()); ++r)
        if (f[r]) out.push_back(r);
    return out;
}

// ---- clicks, keys, rows to select ----

TEST(ScaleListRules, PlainClickByRowState) {
    EXPECT_EQ(plainClickRule(false, false), PlainClick::kSetActive);   // 527 with the row
    EXPECT_EQ(plainClickRule(false, true), PlainClick::kPostSelect);   // 531, select entry
    // Once the first flag is set the second makes no difference; it matters just for a row that
    // isn't selected yet.
    EXPECT_EQ(plainClickRule(true, false), PlainClick::kPress);        // rows 2 and 5 selected, click on 5
    EXPECT_EQ(plainClickRule(true, true), PlainClick::kPress);
}

TEST(ScaleListRules, KeysChangeTheActiveScaleOnlyWhenPlain) {
    // Two rows are selected, so the table shows which one becomes active: the lower number, 3, for
    // Down and End as well as for Up and Home. A result of -1 leaves the active scale alone.
    const std::vector<uint8_t> sel = flags(6, {3, 4});
    struct Case {
        ListKey key;
        bool handled, ctrlA, shiftOnly;
        int row;
    } cases[] = {
        {ListKey::kUp, true, false, false, 3},    {ListKey::kDown, true, false, false, 3},
        {ListKey::kHome, true, false, false, 3},  {ListKey::kEnd, true, false, false, 3},
        {ListKey::kDown, true, false, true, -1},  // Shift+Down extends, keeps the active scale
        {ListKey::kOther, true, true, false, -1}, // Ctrl+A
        {ListKey::kUp, false, false, false, -1},  {ListKey::kOther, true, false, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyActivationRow(c.key, c.handled, c.ctrlA, c.shiftOnly, sel), c.row) << int(c.key);
    // A plain, handled key with no row selected also gives -1, so callers must not use the result
    // as an index unchecked.
    EXPECT_EQ(keyActivationRow(ListKey::kUp, true, false, false, flags(4, {})), -1);
}

TEST(ScaleListRules, PendingRowsAreInstalledInRowOrder) {
    // Pending rows may come in any order, but are installed ascending: {4, 1} becomes 1, 4 with
    // the anchor on 4. With nothing valid left, the anchor is -1.
    struct Case {
        int rows;
        std::vector<int> pending, selected;
        int anchor;
    } cases[] = {
        {5, {4, 1}, {1, 4}, 4},
        {5, {7, -1, 2, 2}, {2}, 2}, // outside rows and repeats are ignored
        {0, {0}, {}, -1},
        {3, {}, {}, -1},
    };
    for (const Case& c : cases) {
        ClickSelection s;
        s.selected = flags(c.rows, {});
        // The selection starts with an old order and anchor on row 0, so the cases with an empty
        // result show that both are replaced and not merely added to.
        s.ordered = {0};
        s.anchor = 0;
        installPendingRows(s, c.rows, c.pending);
        EXPECT_EQ(rowsOf(s.selected), c.selected);
        EXPECT_EQ(s.ordered, c.selected);
        EXPECT_EQ(s.anchor, c.anchor);
    }
}

TEST(ScaleListRules, ModifiedMarkOnlyOnFreeScales) {
    EXPECT_FALSE(showsModifiedMark(false, false, false));
    EXPECT_TRUE(showsModifiedMark(false, true, false));
    EXPECT_TRUE(showsModifiedMark(false, false, true));
    // The first flag overrides the other two, either of which is otherwise enough for the mark.
    EXPECT_FALSE(showsModifiedMark(true, true, true));
}

// ---- list, type and mapping-preset menus ----

TEST(ListMenuRules, EntriesBySelectionAndListSize) {
    using V = std::vector<std::string>;
    // Insert, Load and Rename need exactly one selected row, and two rows turn "Save file..." into
    // its plural. A list of one scale offers no Delete, since a scale has to remain. Without a
    // selection the menu is empty.
    struct Case {
        int rows, selected;
        V entries;
    } cases[] = {
        {5, 1, {"Insert", "Delete", "Load file...", "Save file...", "Export", "Bulk export", "Apply mapping", "Rename..."}},
        {5, 2, {"Delete", "Save files...", "Export", "Bulk export", "Apply mapping"}},
        {1, 1, {"Insert", "Load file...", "Save file...", "Export", "Bulk export", "Apply mapping", "Rename..."}},
        {5, 0, {}},
        {0, 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(listMenuEntries(c.rows, c.selected), c.entries) << c.rows << "/" << c.selected;
}

TEST(ListMenuRules, CommandsByPrefixInOrder) {
    EXPECT_EQ(listCommandOf("Delete"), ListCommand::kDelete);
    EXPECT_EQ(listCommandOf("Load file..."), ListCommand::kLoad);
    EXPECT_EQ(listCommandOf("Rename..."), ListCommand::kRename);
    // The singular and plural texts share the beginning "Save file", so the match has to reach the
    // next character to tell them apart.
    EXPECT_EQ(listCommandOf("Save files..."), ListCommand::kSaveFiles);
    EXPECT_EQ(listCommandOf("Save file..."), ListCommand::kSaveFile);
    EXPECT_EQ(listCommandOf("Bulk export"), ListCommand::kBulk);
    // The bare "Export" entry carries no command of its own, and must not be mistaken for "Bulk
    // export".
    EXPECT_EQ(listCommandOf("Export"), ListCommand::kNone);
    EXPECT_EQ(listCommandOf(""), ListCommand::kNone);
}

TEST(ListMenuRules, DeleteKeepsRowZeroWhenEveryRowIsSelected) {
    // The arguments are the clicked row, the selected rows and the list size. Row 0 is dropped
    // because the selection covers the whole list.
    EXPECT_EQ(deleteRows(3, {0, 1, 2, 3, 4}, 5), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(deleteRows(3, {3}, 5), (std::vector<int>{3}));
    // With no selection, the clicked row is the one deleted.
    EXPECT_EQ(deleteRows(2, {}, 5), (std::vector<int>{2}));
    // Row 0 may be deleted as long as some other row stays.
    EXPECT_EQ(deleteRows(1, {0, 1}, 5), (std::vector<int>{0, 1}));
}

TEST(ListMenuRules, TypeMenuChoices) {
    // current is the generator in use, or -1 for a free scale. value is the menu position: 0 is
    // "Free", 1 the separator, and from 2 on the generator is value - 2. A select of -1 means that
    // no generator is chosen.
    struct Case {
        int current, value;
        bool nothing, kind36, enter;
        int select;
        bool exit;
    } cases[] = {
        {1, 3, true, false, false, -1, false},  // the generator it already uses
        {-1, 0, true, false, false, -1, false}, // "Free" for a free scale
        {-1, 1, true, false, false, -1, false}, // the separator
        {-1, 4, false, true, true, 2, false},   // free to generator 2: kind 36, then enter + select
        {0, 3, false, false, false, 1, false},  // generator to generator: select only
        {2, 0, false, false, false, -1, true},  // generator to free
    };
    for (const Case& c : cases) {
        const TypeChoicePlan p = typeChoicePlan(c.current, c.value);
        EXPECT_EQ(p.postsNothing, c.nothing) << c.current << "," << c.value;
        EXPECT_EQ(p.priorityKind36, c.kind36);
        EXPECT_EQ(p.enterCreator, c.enter);
        EXPECT_EQ(p.selectCreator, c.select);
        EXPECT_EQ(p.exitCreator, c.exit);
    }
}

TEST(ListMenuRules, MappingPresets) {
    using namespace scalelisttags;
    // autoTag is -1 when the scale has no automatic mapping. Switching it off first takes both a
    // generated scale and an autoTag that is set, as the second and third cases show.
    struct Case {
        int tag, value;
        bool generated;
        int autoTag, steps;
        bool ok, autoOff;
        int mappingTag, mapSize, octaves;
    } cases[] = {
        {kMapWhite + 3, 2, false, 601, 12, true, false, 608, -1, 3}, // white keys, "Spread over", third entry
        {kMapWhite + 3, 2, true, 601, 12, true, true, 608, -1, 3},   // auto-mapped generated scale
        {kMapWhite + 3, 2, true, -1, 12, true, false, 608, -1, 3},
        {kMapChromatic, 0, false, 601, 19, true, false, 601, 19, -1}, // Continuous
        {kMapChromatic + 1, 9, false, 601, 19, true, false, 602, -1, 10},
        {kMapBlack + 2, 0, false, 601, 5, true, false, 611, -1, 1},
        {kMapWhite, 0, false, 601, 12, false, false, 0, 0, 0}, // no Continuous for white keys
        {kMapChromatic + 1, 10, false, 601, 12, false, false, 0, 0, 0},
        {kMappingPresets, 0, false, 601, 12, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new plan for each case keeps results of the previous one from hiding a field that
        // wasn't written. Refused choices are checked by the return value alone.
        PresetMapPlan p;
        ASSERT_EQ(presetMapPlan(c.tag, c.value, c.generated, c.autoTag, c.steps, p), c.ok) << c.tag << "," << c.value;
        if (!c.ok) continue;
        EXPECT_EQ(p.autoMapOffFirst, c.autoOff);
        EXPECT_EQ(p.mappingTag, c.mappingTag);
        // Map size and octaves exclude each other, with -1 for the one not used. Continuous on 19
        // steps gives size 19; "Spread over" value 9 gives 10 octaves, and value 10 is refused.
        EXPECT_EQ(p.mapSize, c.mapSize);
        EXPECT_EQ(p.octaves, c.octaves);
    }
}

TEST(ListMenuRules, ExportFilesPerFormat) {
    // The comparisons keep the order of the files, so they also fix the order in which a format's
    // files are listed.
    auto paths = [](const std::vector<ExportFile>& files) {
        std::vector<std::string> out;
        for (const ExportFile& f : files) out.push_back(f.path);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(paths(bulkExportFiles("/e", "s", 0)), V{"/e/s.tun"});
    // A trailing slash on the folder isn't doubled.
    EXPECT_EQ(paths(bulkExportFiles("/e/", "s", 1)), V{"/e/s.scl"});
    EXPECT_EQ(paths(bulkExportFiles("/e", "s", 2)), (V{"/e/s.kbm", "/e/s.scl"}));
    EXPECT_TRUE(bulkExportFiles("/e", "s", 7).empty());
    // The same two files come in the opposite order here to the bulk export above; both orders are
    // checked as they stand.
    EXPECT_EQ(paths(folderExportFiles("/f/", "s", 2)), (V{"/f/s.scl", "/f/s.kbm"}));
    // The chosen path is kept as typed, even with an unexpected extension; the mapping file
    // replaces that extension with .kbm.
    EXPECT_EQ(paths(chosenExportFiles("/d/x.scala", 2)), (V{"/d/x.scala", "/d/x.kbm"}));
    // The dot in the folder name isn't taken for an extension, so .kbm is appended to x and the
    // folder stays whole.
    EXPECT_EQ(paths(chosenExportFiles("/d.v/x", 2)), (V{"/d.v/x", "/d.v/x.kbm"}));
    EXPECT_EQ(paths(chosenExportFiles("/d/x.tun", 0)), V{"/d/x.tun"});
    // An unknown format or an empty path gives no files at all, so there is nothing to write.
    EXPECT_TRUE(chosenExportFiles("/d/x", 3).empty());
    EXPECT_TRUE(chosenExportFiles("", 0).empty());
}

TEST(ListMenuRules, ExportLocationsNeedPathAndFormat) {
    // Keys match regardless of case. Entries lacking a path or a format, or with the format as a
    // string, are skipped, which leaves /a and /d.
    JsonPtr tree(jsonParse(R"([{"Path":"/a","FORMAT":1},{"path":"/b"},{"format":2},{"path":"/c","format":"2"},
                                {"path":"/d","format":7}])"));
    const std::vector<ExportLocation> l = exportLocationsOf(tree.get());
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].path, "/a");
    EXPECT_EQ(l[0].format, 1);
    // Format 7 passes here because the reader checks the type and not the range. It does no harm
    // later, as bulkExportFiles returns no files for it.
    EXPECT_EQ(l[1].path, "/d");
    EXPECT_TRUE(exportLocationsOf(nullptr).empty());
}

// Writes through real scales of a headless processing object.
class ScaleListExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plug = new Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
        // Process id and test name together keep parallel runs and neighbouring tests out of one
        // another's folders.
        root = std::filesystem::temp_directory_path() /
               ("scalelist-exports-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "out");
        scale = plug->getScale(0);
        ASSERT_TRUE(scale);
        // Scale 0 is shared by the tests of the suite, so its name is kept here and put back in
        // TearDown.
        oldName = scale->getName();
        Alerts::instance().setPresenter([](const std::string&, const std::string&) {});
        Alerts::instance().showPending();
    }
    void TearDown() override {
        // gtest runs TearDown even after a failed assertion in SetUp, when scale may still be
        // empty.
        if (scale) scale.lock()->setName(oldName.c_str());
        std::filesystem::remove_all(root);
    }
    // Lists files and folders by path relative to p. They are sorted because the iterator's order
    // is unspecified, which also means that expected lists must be written in sorted order.
    std::vector<std::string> filesUnder(const std::filesystem::path& p) {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(p))
            out.push_back(std::filesystem::relative(e.path(), p).string());
        std::sort(out.begin(), out.end());
        return out;
    }
    static Plug* plug;
    std::filesystem::path root;
    ScaleRef scale;
    std::string oldName;
};
Plug* ScaleListExports::plug = nullptr;

TEST_F(ScaleListExports, NamesStayInsideTheFolder) {
    using V = std::vector<std::string>;
    // Both kinds of slash become underscores, a name of just ".." becomes "Untitled", and format 7
    // writes nothing.
    struct Case {
        const char* name;
        int format;
        bool slash;
        V files;
    } cases[] = {
        {"a/../b", 0, false, {"a_.._b.tun"}},
        {"c\\d", 1, true, {"c_d.scl"}},
        {"..", 2, false, {"Untitled.kbm", "Untitled.scl"}},
        {"e", 7, true, {}},
    };
    for (const Case& c : cases) {
        // The folder is emptied for each case, or files of the previous name would be counted
        // again.
        std::filesystem::remove_all(root / "out");
        std::filesystem::create_directories(root / "out");
        scale.lock()->setName(c.name);
        const std::string folder = (root / "out").string() + (c.slash ? "/" : "");
        std::vector<std::string> failed;
        writeExportFiles(scale, bulkExportFiles(folder, scale->getFileSafeName(), c.format), failed);
        EXPECT_TRUE(failed.empty()) << c.name;
        EXPECT_EQ(filesUnder(root / "out"), c.files) << c.name;
        // Listing the parent folder as well catches a file that a name such as "a/../b" might have
        // put outside out.
        EXPECT_EQ(filesUnder(root), [&] {
            V all{"out"};
            for (const auto& f : c.files) all.push_back("out/" + f);
            return all;
        }()) << c.name;
    }
}

TEST(ListMenuRules, ExportNamesOfOneFolderAreNumberedOnAClash) {
    using V = std::vector<std::string>;
    // The first use of a name stays plain and later ones take the next free number. Names
    // differing just in case don't clash.
    struct Case {
        V in, out;
    } cases[] = {
        {{"a", "b"}, {"a", "b"}},
        {{"a", "a", "a"}, {"a", "a (2)", "a (3)"}},
        {{"a", "a (2)", "a"}, {"a", "a (2)", "a (3)"}}, // a numbered name already taken
        {{"A", "a"}, {"A", "a"}},
        {{}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(distinctExportNames(c.in), c.out) << ::testing::PrintToString(c.in);
}

TEST_F(ScaleListExports, AFailedWriteIsNamedInOneAlert) {
    scale.lock()->setName("s");
    std::vector<std::string> failed;
    // The folder "missing" is never created, so both files of format 2 fail and are added to the
    // list.
    writeExportFiles(scale, folderExportFiles((root / "missing").string(), "s", 2), failed);
    // A successful export adds nothing, and leaves the two earlier failures in the list that both
    // calls share.
    writeExportFiles(scale, folderExportFiles((root / "out").string(), "s", 0), failed);
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(root / "out" / "s.tun"));
    const std::size_t before = Alerts::instance().count();
    alertFailedExports(failed);
    // An empty list raises no alert, so the count goes up by one for the two calls.
    alertFailedExports({});
    ASSERT_EQ(Alerts::instance().count(), before + 1);
    const auto pending = Alerts::instance().pending();
    EXPECT_EQ(pending.back().first, "Sorvane Zirade");
    EXPECT_NE(pending.back().second.find((root / "missing" / "s.scl").string()), std::string::npos);
    EXPECT_NE(pending.back().second.find((root / "missing" / "s.kbm").string()), std::string::npos);
    Alerts::instance().showPending();
}

// ---- the "Scales" folder and insert choices ----

const std::string kScales = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/views/fixtures/scales/";

// Takes the labels of one level; children of folders have to be passed in separately.
std::vector<std::string> labelsOf(const std::vector<ScaleFolderItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label);
    return out;
}

TEST(InsertMenuRules, FolderFixtureOrderAndPaths) {
    const std::vector<ScaleFolderItem> top = walkScaleFolder(kScales);
    // "c.SCL" is not listed (extensions with case), nor notes.txt or .hidden.scl.
    EXPECT_EQ(labelsOf(top), (std::vector<std::string>{"a", "b (scl)", "2 y (tun)", "10 x (tun)", "Extra"}));
    // The size is asserted before the items are indexed, so a missing file fails the test instead
    // of reading past the end.
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(top[0].path, kScales + "a.RoredoRuzod");
    // The label shows the type in brackets, but the path keeps the real file name; a path can't be
    // rebuilt from the label.
    EXPECT_EQ(top[3].path, kScales + "10 x.tun");
    const ScaleFolderItem& extra = top[4];
    ASSERT_TRUE(extra.folder);
    // Folder paths end in a slash, so a child's file name can be appended directly.
    EXPECT_EQ(extra.path, kScales + "Extra/");
    // The loop link is left out; "Set.2" is labelled "Set" but walked under its name.
    EXPECT_EQ(labelsOf(extra.children), (std::vector<std::string>{"x (scl)", "Set"}));
    ASSERT_EQ(extra.children.size(), 2u);
    // The entry keeps its own path: "x (scl)" is a .RoredoRuzod file.
    EXPECT_EQ(extra.children[0].path, kScales + "Extra/x (scl).RoredoRuzod");
    ASSERT_EQ(extra.children[1].children.size(), 1u);
    EXPECT_EQ(extra.children[1].children[0].path, kScales + "Extra/Set.2/d.scl");
    EXPECT_EQ(extra.children[1].path, kScales + "Extra/Set.2/");
}

TEST(InsertMenuRules, MissingFolderAndLabels) {
    // A missing folder gives an empty list and no error, as does an empty path.
    EXPECT_TRUE(walkScaleFolder(kScales + "nothing-here/").empty());
    EXPECT_TRUE(walkScaleFolder("").empty());
    EXPECT_EQ(scaleFolderLabel("x.tun", false), "x (tun)");
    // Just the last extension is cut, and .RoredoRuzod is dropped without a mark while other types
    // are shown in brackets.
    EXPECT_EQ(scaleFolderLabel("x.y.RoredoRuzod", false), "x.y");
    EXPECT_EQ(scaleFolderLabel("Set.2", true), "Set");
}

TEST(InsertMenuRules, OrderFilesFirstThenNumberThenBytes) {
    auto item = [](const char* label, bool folder) {
        ScaleFolderItem i;
        i.label = label;
        i.folder = folder;
        return i;
    };
    // Within files and within folders, labels without a leading number come first in byte order,
    // then numbered ones by value: 2 before 10, and "01 a" counts as 1. The longest number doesn't
    // fit in 64 bits and must still sort last among the files.
    std::vector<ScaleFolderItem> items{item("Z", true),  item("10 x", false), item("b", false), item("2 y", false),
                                       item("B", false), item("01 a", true),  item("a", true),
                                       item("99999999999999999999999 big", false)};
    std::stable_sort(items.begin(), items.end(), scaleFolderBefore);
    EXPECT_EQ(labelsOf(items), (std::vector<std::string>{"B", "b", "2 y", "10 x", "99999999999999999999999 big", "Z",
                                                         "a", "01 a"}));
}

TEST(InsertMenuRules, InsertionRowsAndCopies) {
    using namespace scalelisttags;
    // Without a row (-1) these menus append, so the list size 7 is the insertion row.
    EXPECT_EQ(insertionRowOf(kInsertRowMenu, -1, 7), 7);
    EXPECT_EQ(insertionRowOf(kNewInsertRow, -1, 7), 7);
    EXPECT_EQ(insertionRowOf(kAboveFolders, 4, 7), 4);
    EXPECT_EQ(insertionRowOf(kCopyBelow, 4, 7), 5); // "Copy of" 2 from Below on row 4 inserts at 5
    // The list menu isn't an insert menu and so has no insertion row.
    EXPECT_EQ(insertionRowOf(kListMenu, 4, 7), -1);
    // Labels count scales from one, so row 1 is shown as 2.
    EXPECT_EQ(copyOfLabel(1, "Just"), "2 : Just");
    EXPECT_EQ(copyName("Just"), "Just (copy)");
}

TEST(InsertMenuRules, LoadFilesChecksTypesAndTheLimit) {
    using V = std::vector<std::string>;
    // The same two vectors are passed to each call below, so the rule has to replace their
    // contents and not append.
    std::vector<std::string> paths;
    std::vector<int> positions;
    const V five{"/a.scl", "/b.TUN", "/c.roredoruzod", "/d.scl", "/e.scl"};
    // The arguments after the files are the list size and the insertion row. 128 - 125 leaves
    // three places, so /d.scl and /e.scl are left out.
    ASSERT_TRUE(loadFilesRule(five, 125, 125, paths, positions));
    EXPECT_EQ(paths, (V{"/a.scl", "/b.TUN", "/c.roredoruzod"}));
    EXPECT_EQ(positions, (std::vector<int>{125, 126, 127}));
    ASSERT_TRUE(loadFilesRule({kScales + "c.SCL"}, 3, 1, paths, positions)); // capitals load through the dialog
    EXPECT_EQ(positions, (std::vector<int>{1}));
    // One unknown type refuses the batch, and the valid /a.scl is cleared from the result too.
    EXPECT_FALSE(loadFilesRule({"/a.scl", "/b.kbm"}, 3, 1, paths, positions)); // "Load error..." and nothing
    EXPECT_TRUE(paths.empty());
    // A full list still returns true, since the types are fine, but with no paths. Callers have to
    // check for an empty result as well as for false.
    ASSERT_TRUE(loadFilesRule(five, 128, 128, paths, positions));
    EXPECT_TRUE(paths.empty());
}

// ---- drag and drop ----

TEST(ScaleDndRules, DragStartsBeyondThreePixels) {
    // Exactly three pixels isn't enough. The axes are tested separately: (-3, 3) is over four
    // pixels away in a straight line and still doesn't start a drag.
    struct Case {
        double dx, dy;
        bool starts;
    } cases[] = {{3, 0, false}, {-3, 3, false}, {3.5, 0, true}, {0, -3.5, true}, {0, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(rowDragStarts(c.dx, c.dy), c.starts) << c.dx << "," << c.dy;
}

TEST(ScaleDndRules, DragImageAndFileNames) {
    EXPECT_EQ(dragImageText("Just", 1), "Just");
    // The number counts the other rows, so three dragged rows show 2 more.
    EXPECT_EQ(dragImageText("Just", 3), "Just ... + 2 more");
    // Format names match regardless of case; unknown and empty ones fall back to .tun.
    struct Case {
        const char* format;
        std::vector<std::string> names;
    } cases[] = {{"Tun", {"s.tun"}},          {"scl", {"s.scl"}},   {"SCL+kbm", {"s.scl", "s.kbm"}},
                 {"Scl+Kbm", {"s.scl", "s.kbm"}}, {"other", {"s.tun"}}, {"", {"s.tun"}}};
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const DragFileName& f : dragFileNames(c.format, "s")) names.push_back(f.name);
        EXPECT_EQ(names, c.names) << c.format;
    }
}

TEST(ScaleDndRules, ScaleListTextRoundTrips) {
    JsonNode* identity = jsonCreateObject();
    jsonAddItemToObject(identity, "plug", jsonCreateString("Zirade"));
    const std::string text = scaleListDragText(identity, {1, 3});
    JsonPtr tree(jsonParse(text.c_str()));
    std::vector<int> rows;
    ASSERT_TRUE(scaleListRowsOf(tree.get(), rows));
    EXPECT_EQ(rows, (std::vector<int>{1, 3}));
    // Elements that aren't numbers are skipped, so [2, "x", 4] gives rows 2 and 4 and isn't
    // refused.
    JsonPtr other(jsonParse(R"({"plug":"Zirade","ScaleList":[2,"x",4]})"));
    rows.clear();
    ASSERT_TRUE(scaleListRowsOf(other.get(), rows));
    EXPECT_EQ(rows, (std::vector<int>{2, 4}));
    // Without a "ScaleList" key the result is false, so other drag data isn't taken for rows.
    JsonPtr none(jsonParse(R"({"tuningtable":[1]})"));
    EXPECT_FALSE(scaleListRowsOf(none.get(), rows));
    // Without an identity object there is no text to drag.
    EXPECT_EQ(scaleListDragText(nullptr, {1}), "");
}

TEST(ScaleDndRules, Effects) {
    EXPECT_EQ(dragEffect(kDragFiles, false), kDropCopy);
    EXPECT_EQ(dragEffect(kDragRows, false), kDropMove);
    // The second flag turns a move of rows into a copy, but can't make an unknown drag acceptable,
    // as the next line shows.
    EXPECT_EQ(dragEffect(kDragRows, true), kDropCopy);
    EXPECT_EQ(dragEffect(kDragNone, true), kDropRefused);
}

TEST(ScaleDndRules, InsertionMarkers) {
    using V = std::vector<int>;
    // A marker of 1 is the line above a row and gives position row; 2 is the line below and gives
    // row + 1. So 2 on row 1 means position 2, and 2 on the last row means 5. No marker gives -1.
    struct Case {
        int row;
        bool upper, belowLast, moving;
        std::vector<int> selected;
        V markers;
        int position;
    } cases[] = {
        {1, false, false, true, {2}, {0, 2, 0, 0, 0}, 2},     // one row over the lower half of the row above
        {3, true, false, true, {2}, {0, 0, 0, 1, 0}, 3},      // over the upper half of the row below
        {3, true, false, true, {2, 3}, {0, 0, 0, 0, 0}, -1},  // two adjacent rows, over the lower one's upper half
        {2, false, false, true, {2, 3}, {0, 0, 0, 0, 0}, -1},
        {3, true, false, false, {2, 3}, {0, 0, 0, 1, 0}, 3},  // a copy may go between them
        {-1, false, true, true, {0}, {0, 0, 0, 0, 2}, 5},     // below the last row
        {-1, false, false, true, {0}, {0, 0, 0, 0, 0}, -1},
    };
    for (const Case& c : cases) {
        // When moving, a gap between two selected rows gets no marker, whether reached from the
        // lower row's upper half or the upper row's lower half. A copy may go there.
        const V m = insertionMarkers(5, c.row, c.upper, c.belowLast, c.moving, flags(5, c.selected));
        EXPECT_EQ(m, c.markers) << c.row;
        EXPECT_EQ(dropPosition(m), c.position) << c.row;
    }
}

TEST(ScaleDndRules, FileDropsByTypeAndLimit) {
    std::vector<DroppedItem> five(5, DroppedItem{true, "/s.scl"});
    std::vector<std::string> paths;
    std::vector<int> positions;
    dropFilesRule(five, 126, 126, paths, positions);
    // 128 - 126 leaves two places, so two of the five files are taken.
    EXPECT_EQ(positions, (std::vector<int>{126, 127}));
    dropFilesRule({{true, "/m.kbm"}}, 3, 1, paths, positions);
    EXPECT_TRUE(paths.empty());
    // Other items still count towards the limit.
    dropFilesRule({{false, ""}, {true, "/x.tun"}, {true, "/y.Scl"}}, 126, 0, paths, positions);
    // With two places left, the first two items use them up: the one that isn't a file yields
    // nothing, /x.tun is taken, and /y.Scl comes too late.
    EXPECT_EQ(paths, (std::vector<std::string>{"/x.tun"}));
    EXPECT_EQ(positions, (std::vector<int>{0}));
}

TEST(ScaleDndRules, MoveOrders) {
    using V = std::vector<int>;
    // position is a gap in the old numbering, from 0 to count. Dragged rows keep the order they
    // were given in, so {3, 1} at 0 puts 3 before 1. If no valid row is left, the order is
    // unchanged.
    struct Case {
        int count;
        V dragged;
        int position;
        V order;
    } cases[] = {
        {5, {1, 3}, 3, {0, 2, 1, 3, 4}},
        {5, {3, 1}, 0, {3, 1, 0, 2, 4}},
        {5, {0}, 5, {1, 2, 3, 4, 0}},
        {5, {7, 1, 1}, 3, {0, 2, 1, 3, 4}}, // foreign indices: outside and repeats dropped
        {5, {-1, 9}, 2, {0, 1, 2, 3, 4}},
        {0, {0}, 0, {}},
    };
    for (const Case& c : cases) {
        const V order = moveOrder(c.count, c.dragged, c.position);
        EXPECT_EQ(order, c.order);
        // Sorted, the order must read 0, 1, 2 and so on; a lost or doubled scale would break that
        // sequence.
        V sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < int(sorted.size()); ++i) EXPECT_EQ(sorted[i], i); // a permutation
    }
    // Repeats and rows outside the list are dropped while the remaining rows keep their order.
    EXPECT_EQ(keptDraggedRows({7, 1, 1, 3}, 5), (V{1, 3}));
}

} // namespace
