/*
 * Tests the preference store from both sides: what the getters return, and the JSON text kept in
 * the "globals" value of a registry key. The constructor reads that text, and initFromDefaults
 * then fills in the definitions and default values, so a test calls the two in this order. Setters
 * save at once, and a restart is played by building a second object on the same key.
 * RegistryLimits leaves preferences aside and checks the registry functions beneath them.
 */
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "platform/os/RegistryStore.h"

#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/Libraries/Plugin/prefs/PrefsFixture.h"

namespace {

// Reads the registry directly, past any GlobalPreferences object, so a test sees what was really
// saved. A failed read gives "<missing>", which keeps an absent value apart from an empty one.
std::string storedGlobals(const std::string& key) {
    std::string v;
    return readRegistryValue(key, "globals", v) ? v : std::string("<missing>");
}

TEST_F(PrefsTest, FirstStartWritesDefaultsAndValuesFallBack) {
    GlobalPreferences prefs(key);
    // Building the object must not write; the value first appears with initFromDefaults.
    EXPECT_EQ(storedGlobals(key), "<missing>");
    EXPECT_EQ(prefs.getIntValue("Snap Prime Limit"), -1) << "no user values yet";
    prefs.initFromDefaults(kDefinitions);
    const std::string stored = storedGlobals(key);
    EXPECT_NE(stored.find("\"Snap Prime Limit\":5,"), std::string::npos) << stored;
    // A ratio is stored as its num/den object, not as a quotient.
    EXPECT_NE(stored.find("\"Comma Ratio\":{\"num\":81,\"den\":80}"), std::string::npos) << stored;
    EXPECT_EQ(stored.find('\n'), std::string::npos) << "unformatted";

    // A globals object lacking "Hide Mouse" still yields its default.
    ASSERT_TRUE(writeRegistryValue(key, "globals", R"({"Snap Prime Limit":7})"));
    // A new object is needed because the stored text is read at construction; prefs would not
    // notice the write above.
    GlobalPreferences again(key);
    again.initFromDefaults(kDefinitions);
    // Names match in any case. The stored object holds just one member, so both texts come from
    // the definitions.
    EXPECT_EQ(again.getString("hide mouse").value_or("?"), "Off");
    EXPECT_EQ(again.getString("MOUSEOVER HELP").value_or("?"), "On");
    struct Case { const char* name; int32_t value; };
    // Stored 7 wins over the default 5. "Mouseover Help" holds the text "On", which reads as
    // integer 0, not as its choice index 1. An unknown name gives -2 and a definition without
    // "value" gives -3, both distinct from the -1 before initFromDefaults.
    for (const Case& c : std::vector<Case>{{"Snap Prime Limit", 7}, {"Mouseover Help", 0}, {"Nothing", -2}, {"No Value", -3}}) {
        EXPECT_EQ(again.getIntValue(c.name), c.value) << c.name;
    }
    double d = 0;
    EXPECT_TRUE(again.getDouble("Plain Real", d));
    EXPECT_EQ(d, 0.5);
    JsonPtr ratio = again.getValueItem("comma ratio");
    ASSERT_TRUE(ratio);
    EXPECT_EQ(jsonGetObjectItem(ratio.get(), "den")->valueInt, 80);
}

TEST_F(PrefsTest, DefinitionQueries) {
    GlobalPreferences prefs(key);
    prefs.initFromDefaults(kDefinitions);
    // Finds an entry's position by exact spelling, unlike the getters that take a name; -1 means
    // not found.
    auto index = [&](const char* name) {
        for (int i = 0; i < prefs.getNumEntries(); ++i) {
            if (prefs.getEntryName(i) == std::string(name)) return i;
        }
        return -1;
    };
    EXPECT_EQ(prefs.getNumEntries(), 10);
    EXPECT_EQ(prefs.getEntryName(4).value_or(""), "Frequency Upper Limit");
    // Ten entries have indexes 0 to 9, so 10 is the first one out of range and yields an empty
    // optional.
    EXPECT_FALSE(prefs.getEntryName(10));
    struct Case { const char* name; double def, min, max; int32_t law, precision; double inc, fine, drag; };
    // For datatypes 0 and 1 "values" is the range: [2, 1230] gives min 2 and max 1230. For
    // datatype 2 it is the list of choices and numbers are indexes into it: "OFF" is 0 of eight,
    // so max is 7, and "-2" is index 0, not minus two. A ratio has 0 as its numeric default. Where
    // the definition is silent, inc is 1, incfine is 0.1 (1 for choices) and precision is 0 (1 for
    // datatype 1).
    const std::vector<Case> cases = {
        {"Snap Prime Limit", 5, 2, 1230, 4, 0, 1.0, 0.1, 0.1},
        {"Snap Max Error", 0, 0, 0, 4, 2, 0.1, 0.001, 1.0},
        {"Snap Max Tenney Height", 0, 0, 100, 0, 2, 1.0, 0.1, 1.0},
        {"Plain Real", 0.5, 0.25, 2.5, 0, 1, 1.0, 0.1, 1.0},
        {"Frequency Upper Limit", 0, 0, 7, 4, 0, 1.0, 1.0, 1.0},
        {"Octave Labelling Start", 0, 0, 2, 4, 0, 1.0, 1.0, 1.0},
        {"Mouseover Help", 1, 0, 1, 4, 0, 1.0, 1.0, 1.0},
        {"No Value", 0, 0, 0, 4, 0, 1.0, 0.1, 1.0},
    };
    for (const auto& c : cases) {
        const int i = index(c.name);
        // Stops here on -1, which would otherwise go into the getters below as an index.
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(prefs.getDefaultValue(i), c.def) << c.name;
        EXPECT_EQ(prefs.getMinValue(i), c.min) << c.name;
        EXPECT_EQ(prefs.getMaxValue(i), c.max) << c.name;
        EXPECT_EQ(prefs.getLaw(i), c.law) << c.name;
        EXPECT_EQ(prefs.getPrecision(i), c.precision) << c.name;
        EXPECT_EQ(prefs.getIncrement(i), c.inc) << c.name;
        EXPECT_EQ(prefs.getFineIncrement(i), c.fine) << c.name;
        EXPECT_EQ(prefs.getDragScale(i), c.drag) << c.name;
    }
    EXPECT_EQ(prefs.getUnit(index("Plain Real")).value_or(""), "Hz");
    // A definition without "unit" gives an empty optional, not an empty string.
    EXPECT_FALSE(prefs.getUnit(index("Mouseover Help")));
    EXPECT_EQ(prefs.getControlType(index("Comma Ratio")).value_or(""), "dynamicmenu");
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test.
    EXPECT_EQ(prefs.getTooltip(0).value_or("").rfind("Set the prime limit", 0), 0u);
    // Pages are counted over the definitions: the first five entries are on page 0, the next three
    // on page 1.
    EXPECT_EQ(prefs.countOnPage(0), 5);
    EXPECT_EQ(prefs.countOnPage(1), 3);
    EXPECT_EQ(prefs.getPage(index("Hide Mouse")), 3);
    EXPECT_EQ(prefs.getDataType(index("Comma Ratio")), 3);
    EXPECT_EQ(prefs.getNumValues(index("Octave Labelling Start")), 3);
    EXPECT_EQ(prefs.getValueText(index("Octave Labelling Start"), 1).value_or(""), "-1");
    EXPECT_FALSE(prefs.getValueText(index("Octave Labelling Start"), 3));
}

TEST_F(PrefsTest, SettersSaveAndSurviveARestart) {
    {
        // The inner scope destroys this object before the next one is built, so the values checked
        // below can come only from the registry.
        GlobalPreferences prefs(key);
        prefs.initFromDefaults(kDefinitions);
        prefs.setInt("snap prime limit", 13);
        prefs.setDouble("Plain Real", 1.25);
        prefs.setString("Hide Mouse", "On");
        // The raw tree is handed to setItem and not used or freed here afterwards.
        JsonNode* rows = jsonParse(R"([{"path":"/tmp/x","format":"Tun"}])");
        prefs.setItem("ExportLocations", rows);
        // A second setItem under the same name replaces the whole array, so "/tmp/y" must be the
        // first row later on.
        prefs.setItem("ExportLocations", jsonParse(R"([{"path":"/tmp/y","format":"Scl"}])"));
    }
    GlobalPreferences prefs(key);
    prefs.initFromDefaults(kDefinitions);
    EXPECT_EQ(prefs.getIntValue("Snap Prime Limit"), 13);
    double d = 0;
    ASSERT_TRUE(prefs.getDouble("Plain Real", d));
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(prefs.getString("Hide Mouse").value_or(""), "On");
    JsonPtr rows = prefs.getValueItem("exportlocations");
    ASSERT_TRUE(rows);
    EXPECT_STREQ(jsonGetObjectItem(jsonGetArrayItem(rows.get(), 0), "path")->valueString, "/tmp/y");
    // The replaced member kept its place: the setters did not append twice.
    const std::string stored = storedGlobals(key);
    // The first and last occurrence coincide only when the name is stored once; the check on rows
    // has already shown that it is there.
    EXPECT_EQ(stored.find("ExportLocations"), stored.rfind("ExportLocations"));
    // Setting through the spelling "snap prime limit" keeps the member's original name and its
    // place before "Hide Mouse".
    EXPECT_LT(stored.find("Snap Prime Limit"), stored.find("Hide Mouse"));
}

// A removed value reads as never stored, after a restart too; removing one
// that is not there changes nothing.
TEST_F(PrefsTest, RemovedItemsStayRemoved) {
    {
        GlobalPreferences prefs(key);
        prefs.initFromDefaults(kDefinitions);
        prefs.setItem("ExportLocations", jsonParse(R"([{"path":"/tmp/x","format":0}])"));
        prefs.setString("Hide Mouse", "On");
        // Removal ignores case, as lookup does.
        prefs.removeItem("exportlocations");
        EXPECT_FALSE(prefs.getValueItem("ExportLocations"));
        prefs.removeItem("No Such Item");
        // A null name is accepted and has no effect.
        prefs.removeItem(nullptr);
    }
    GlobalPreferences prefs(key);
    // The definitions hold no "ExportLocations", so loading the defaults cannot bring it back.
    prefs.initFromDefaults(kDefinitions);
    EXPECT_FALSE(prefs.getValueItem("ExportLocations"));
    EXPECT_EQ(storedGlobals(key).find("ExportLocations"), std::string::npos);
    // The neighbouring value must outlive all three removals.
    EXPECT_EQ(prefs.getString("Hide Mouse").value_or(""), "On");
}

TEST_F(PrefsTest, LargeHandEditedGlobalsIsKept) {
    // 45000 characters are more than the 32768-byte buffer tried in RegistryLimits holds, so
    // reading through a buffer of that size would lose this value.
    std::string big = R"({"Snap Prime Limit":11,"Notes":")" + std::string(45000, 'n') + "\"}";
    ASSERT_TRUE(writeRegistryValue(key, "globals", big.c_str()));
    GlobalPreferences prefs(key);
    prefs.initFromDefaults(kDefinitions);
    EXPECT_EQ(prefs.getIntValue("Snap Prime Limit"), 11);
    EXPECT_EQ(prefs.getString("Notes").value_or("").size(), 45000u);
    prefs.setInt("Snap Prime Limit", 12);
    // Saving rewrites the whole object, so the long "Notes" text, which has no definition, must be
    // written back with it.
    EXPECT_GT(storedGlobals(key).size(), 45000u);
    EXPECT_NE(storedGlobals(key).find("\"Snap Prime Limit\":12"), std::string::npos);
}

TEST_F(PrefsTest, UnparsableStoredValueIsNeverOverwritten) {
    // The text breaks off after a comma, so it does not parse although the first member looks
    // complete.
    const std::string damaged = R"({"Snap Prime Limit":11,)";
    ASSERT_TRUE(writeRegistryValue(key, "globals", damaged.c_str()));
    GlobalPreferences prefs(key);
    // The flag is set by the constructor, before any defaults are loaded.
    EXPECT_TRUE(prefs.isStoredValueUnreadable());
    prefs.initFromDefaults(kDefinitions);
    // The result is 5 and not 11: nothing is picked out of the damaged text.
    EXPECT_EQ(prefs.getIntValue("Snap Prime Limit"), 5) << "defaults in memory";
    // With an unreadable stored value a setter changes memory only; the stored text must stay byte
    // for byte the same.
    prefs.setInt("Snap Prime Limit", 3);
    EXPECT_EQ(prefs.getIntValue("Snap Prime Limit"), 3);
    EXPECT_EQ(storedGlobals(key), damaged);

    // A damaged key file: the other values are kept too.
    const std::string file = sorvane::registry::keyFile(key);
    // Here the file behind the key is damaged, not one value in it. The temporary stream closes at
    // the end of the statement, so the text is on disk before the next object reads it.
    std::ofstream(file, std::ios::trunc) << "{\"globals\": \"{}\", \"Path\": ";
    GlobalPreferences other(key);
    other.initFromDefaults(kDefinitions);
    other.setInt("Snap Prime Limit", 4);
    // Reads the file itself, since the comparison is about its exact bytes.
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "{\"globals\": \"{}\", \"Path\": ");
}

TEST_F(PrefsTest, TwoProcessesSavingInALoop) {
    {
        GlobalPreferences prefs(key);
        prefs.initFromDefaults(kDefinitions);
    }
    // This process reads the stored values before the other starts writing, so
    // its saves carry the default and the last save leaves 5 or 199.
    GlobalPreferences prefs(key);
    prefs.initFromDefaults(kDefinitions);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child builds its own object and leaves through _exit, so it runs neither the rest of the
    // test nor the parent's exit handlers.
    if (child == 0) {
        GlobalPreferences other(key);
        other.initFromDefaults(kDefinitions);
        for (int i = 0; i < 100; ++i) other.setInt("Snap Prime Limit", 100 + i);
        ::_exit(0);
    }
    int unparsable = 0;
    for (int i = 0; i < 100; ++i) {
        prefs.setString("Hide Mouse", i % 2 ? "On" : "Off");
        // Reads while the child may be in the middle of a save. A half-written text fails to
        // parse, and so does "<missing>", so both are counted.
        JsonPtr stored(jsonParse(storedGlobals(key).c_str()));
        if (jsonKind(stored.get()) != JsonObject) ++unparsable;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A crash in the child would otherwise pass unnoticed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(unparsable, 0);
    GlobalPreferences after(key);
    after.initFromDefaults(kDefinitions);
    // Each save writes the whole object from its own process's memory, without merging. The child
    // ends on 100 + 99 = 199, so 100 to 198 cannot remain.
    const int32_t last = after.getIntValue("Snap Prime Limit");
    EXPECT_TRUE(last == 5 || last == 199) << last; // whichever process saved last
}

TEST_F(PrefsTest, RegistryLimits) {
    std::string longKey;
    while (longKey.size() < 260) longKey += "Software\\";
    // The loop stops at 29 * 9 = 261 characters; cutting to 260 gives the shortest key that is
    // refused, and 259 is accepted below.
    longKey.resize(260);
    EXPECT_FALSE(writeRegistryValue(longKey, "v", "x"));
    std::string v;
    EXPECT_FALSE(readRegistryValue(longKey, "v", v));
    // A refused key must not leave folders behind.
    EXPECT_FALSE(std::filesystem::exists(root / "Sorvane"));
    EXPECT_TRUE(writeRegistryValue(longKey.substr(0, 259), "v", "x"));

    ASSERT_TRUE(writeRegistryValue(key, "globals", std::string(40000, 'g').c_str()));
    std::vector<char> buffer(32768);
    // 40000 characters do not fit into 32768 bytes; the call reports failure instead of returning
    // a shortened text.
    EXPECT_FALSE(readRegistryValue(key, "globals", buffer.data(), buffer.size()));
    ASSERT_TRUE(writeRegistryValue(key, "Empty", ""));
    // Filled with 'x' so that the terminator found afterwards must have been written by the read.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_TRUE(readRegistryValue(key, "Empty", small, sizeof small));
    EXPECT_EQ(small[0], '\0');
    // With size 0 there is no room even for the terminator, so reading an empty value fails too.
    EXPECT_FALSE(readRegistryValue(key, "Empty", small, 0));
    EXPECT_FALSE(readRegistryValue(key, std::string(16384, 'n').c_str(), v));
}

TEST_F(PrefsTest, SingletonUsesConfiguredKeyAndFirstTag) {
    // Key and accessor are static settings, made here before the first call of instance(). The
    // suffix keeps the singleton off the key the other tests use.
    QuexGlobalPreferences::setKeyPathForInstance(key + " Singleton");
    QuexGlobalPreferences::setDefaultsAccessor([] { return std::string(kDefinitions); });
    auto& prefs = QuexGlobalPreferences::instance();
    EXPECT_EQ(&prefs, &QuexGlobalPreferences::get());
    prefs.initFromResource();
    EXPECT_EQ(prefs.getKeyPath(), key + " Singleton");
    EXPECT_EQ(prefs.getFirstTag(), 50000);
    // Tags run on from the first one: 50004 - 50000 = 4, the index of "Frequency Upper Limit".
    EXPECT_EQ(prefs.getEntryName(50004 - prefs.getFirstTag()).value_or(""), "Frequency Upper Limit");
    // Entry 0 does have "values", but for datatype 0 they are a range and do not count as choices.
    EXPECT_EQ(prefs.getNumValues(0), 0) << "choices only for datatype 2";
    EXPECT_EQ(prefs.getNumValues(4), 8);
    EXPECT_FALSE(prefs.getValueText(0, 0));
    EXPECT_NE(storedGlobals(key + " Singleton"), "<missing>");
    // The static accessor would otherwise stay in place after this test.
    QuexGlobalPreferences::setDefaultsAccessor(nullptr);
}

} // namespace
