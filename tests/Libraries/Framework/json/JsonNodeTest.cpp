/*
 * Exercises the JSON node functions through their results: trees are parsed from text or built and
 * edited by hand, then the printed text, node fields and sibling links are compared. Two helpers
 * turn a failed print or parse into marker strings, so a table of cases can expect a failure like
 * any other text. JsonPtr and JsonText hold results for a scope, while raw nodes pass to a tree
 * when an add or replace call takes them in. Where a lost sign or last bit would go unseen,
 * doubles are compared by their bit patterns.
 */
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/StateChunk.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A null result from the printer becomes "<fail>", which differs from the "<error>" that roundTrip
// gives for a refused parse, so a failing case shows which half went wrong.
std::string printed(const JsonNode* n, bool formatted) {
    JsonText t(formatted ? jsonPrint(n) : jsonPrintUnformatted(n));
    return t ? std::string(t.get()) : std::string("<fail>");
}

std::string roundTrip(const char* text, bool formatted = false) {
    JsonPtr root(jsonParse(text));
    return root ? printed(root.get(), formatted) : std::string("<error>");
}

TEST(JsonNumbers, PrintFormats) {
    struct Case { double value; const char* text; };
    const double inf = std::numeric_limits<double>::infinity();
    // The cases fix the choice of notation: whole numbers past the 32-bit range still print as
    // plain digits, 1e59 takes an exponent, and 0.0000001 prints with a two-digit exponent as
    // 1e-07. Fractions use just enough digits to read back exactly, so 0.1 stays "0.1".
    const std::vector<Case> cases = {
        {0.0, "0"},
        {-0.0, "-0"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {1.0594630943592953, "1.0594630943592953"},
        {-3.25, "-3.25"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {2147483648.0, "2147483648"},
        {3000000000.0, "3000000000"},
        {9007199254740991.0, "9007199254740991"},
        {-9007199254740991.0, "-9007199254740991"},
        {1e59, "1e+59"},
        {1e60, "1e+60"},
        {1e9 + 0.5, "1000000000.5"},
        {0.0000001, "1e-07"},
        {-0.0000001, "-1e-07"},
        {1e-17, "1e-17"},                  // not whole: never printed as 0
        {1.0000000000000002, "1.0000000000000002"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) {
        JsonPtr n(jsonCreateNumber(c.value));
        EXPECT_EQ(printed(n.get(), true), c.text) << c.value;
    }
}

// Every double goes out and comes back with the same bits, through the paths
// the program stores numbers by: the state chunk (formatted, compressed), the
// preferences (unformatted) and plain printing.
TEST(JsonNumbers, StateDoublesRoundTripBitForBit) {
    // The fixed seed gives the same bit patterns on every run, so a mismatch can be reproduced.
    std::mt19937_64 rng(20240611);
    std::vector<double> values = {
        0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 2.0 / 3.0, 1.0594630943592953, 0x1p53, 0x1p53 + 2, 0x1p63, -0x1p63,
        0x1p53 - 1, 2147483647.5, -2147483648.5, 1e-7, 1e9 + 0.5, 1e60, 1e300, 1e-300,
        static_cast<double>(0.3f), static_cast<double>(0.7f),
        std::numeric_limits<double>::min(), -std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
        std::nextafter(1.0, 2.0), std::nextafter(1.0, 0.0), std::nextafter(0.0, 1.0) * 12345,
    };
    // Random bit patterns reach every exponent, subnormals included.
    while (values.size() < 4000) {
        // Patterns that form a NaN or an infinity are skipped: they print as null and could not
        // come back as numbers.
        const double d = std::bit_cast<double>(rng());
        if (std::isfinite(d)) values.push_back(d);
    }
    // Ordinary step ratios and normalised parameter values.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // These lie in the range from 1 to 2 and bring the total to 5000 values.
    for (int i = 0; i < 1000; ++i) values.push_back(1.0 + unit(rng));

    JsonPtr state(jsonCreateObject());
    JsonNode* parameters = jsonCreateObject();
    JsonNode* steps = jsonCreateArray();
    for (size_t i = 0; i < values.size(); ++i) {
        // Odd positions become direct members of one object and even ones sit in an object inside
        // an array, so numbers are written at two depths and in both kinds of container.
        if (i % 2) {
            jsonAddItemToObject(parameters, ("p" + std::to_string(i)).c_str(), jsonCreateNumber(values[i]));
        } else {
            JsonNode* step = jsonCreateObject();
            jsonAddItemToObject(step, "num", jsonCreateNumber(values[i]));
            jsonAddItemToArray(steps, step);
        }
    }
    jsonAddItemToObject(state.get(), "parameters", parameters);
    jsonAddItemToObject(state.get(), "steps", steps);

    // Walks the tree with its own stack instead of recursion. The order depends on the tree's
    // shape alone, so two trees of equal shape give lists that match index by index. The pointers
    // lead into the tree, which must outlive the list.
    auto collect = [](const JsonNode* root) {
        std::vector<const JsonNode*> numbers;
        std::vector<const JsonNode*> stack{root};
        while (!stack.empty()) {
            const JsonNode* n = stack.back();
            stack.pop_back();
            for (; n; n = n->next) {
                if (jsonKind(n) == JsonNumber) numbers.push_back(n);
                if (n->child) stack.push_back(n->child);
            }
        }
        return numbers;
    };
    const auto written = collect(state.get());
    // Without this check, a number missed by the walk would simply not be compared.
    ASSERT_EQ(written.size(), values.size());

    JsonText formatted(jsonPrintBuffered(state.get(), 16384, true));
    ASSERT_TRUE(formatted);
    const std::vector<char> chunk = StateChunk::make(formatted.get(), 9);
    // Makes sure the decode below really goes through decompression and not through a plain text
    // chunk.
    ASSERT_TRUE(StateChunk::isCompressed(chunk.data(), chunk.size()));
    std::string fromChunk;
    ASSERT_TRUE(StateChunk::decode(chunk.data(), chunk.size(), fromChunk));
    JsonText unformatted(jsonPrintUnformatted(state.get()));
    JsonText plain(jsonPrint(state.get()));
    ASSERT_TRUE(unformatted && plain);

    // The casts give the three elements one type, const char*, which the braced list needs for its
    // type to be deduced.
    for (const char* text : {fromChunk.c_str(), const_cast<const char*>(unformatted.get()),
                             const_cast<const char*>(plain.get())}) {
        JsonPtr back(jsonParse(text));
        ASSERT_TRUE(back);
        const auto read = collect(back.get());
        ASSERT_EQ(read.size(), written.size());
        int mismatches = 0;
        for (size_t i = 0; i < read.size(); ++i) {
            // Bits are compared because 0.0 == -0.0 holds, so an ordinary comparison would miss a
            // lost sign.
            if (std::bit_cast<uint64_t>(read[i]->valueDouble) != std::bit_cast<uint64_t>(written[i]->valueDouble) ||
                read[i]->valueInt != written[i]->valueInt) {
                // Each mismatch is counted but just the first five are reported, which keeps a
                // broad failure readable.
                if (++mismatches <= 5)
                    ADD_FAILURE() << std::hexfloat << written[i]->valueDouble << " read back as "
                                  << read[i]->valueDouble;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// JSON has no NaN or infinity: they become null, and the text stays JSON.
TEST(JsonNumbers, NonFiniteValuesBecomeNull) {
    JsonPtr root(jsonCreateObject());
    jsonAddItemToObject(root.get(), "nan", jsonCreateNumber(std::nan("")));
    jsonAddItemToObject(root.get(), "inf", jsonCreateNumber(std::numeric_limits<double>::infinity()));
    jsonAddItemToObject(root.get(), "list", jsonCreateArray());
    jsonAddItemToArray(jsonGetObjectItem(root.get(), "list"), jsonCreateNumber(-std::numeric_limits<double>::infinity()));
    // A finite number after the null values shows that the text following them is still read
    // correctly.
    jsonAddItemToObject(root.get(), "after", jsonCreateNumber(2.5));
    // Both printers are checked by parsing their text again, so a bare nan or inf would show up as
    // a failed parse.
    for (bool formatted : {true, false}) {
        JsonPtr back(jsonParse(printed(root.get(), formatted).c_str()));
        ASSERT_TRUE(back);
        EXPECT_EQ(jsonKind(jsonGetObjectItem(back.get(), "nan")), JsonNull);
        EXPECT_EQ(jsonKind(jsonGetObjectItem(back.get(), "inf")), JsonNull);
        EXPECT_EQ(jsonKind(jsonGetObjectItem(back.get(), "list")->child), JsonNull);
        EXPECT_EQ(jsonGetObjectItem(back.get(), "after")->valueDouble, 2.5);
    }
}

TEST(JsonNumbers, ParseForms) {
    struct Case { const char* text; const char* printedAs; };
    // A number ends where its syntax stops. In "1.e5" the point has no digit after it, so the
    // value is 1 and ".e5" is left over: ignored at the top level, but an error inside an array,
    // where a comma or bracket must follow. A lone "-" counts as negative zero. Too large an
    // exponent gives infinity, printed as null, and too small a one gives 0.
    const std::vector<Case> cases = {
        {"-", "-0"},
        {"1e", "1"},
        {"1.e5", "1"},           // rest ignored at the top level
        {"[1.e5]", "<error>"},
        {"+1", "<error>"},
        {".5", "<error>"},
        {"1.5e3", "1500"},
        {"2.5E-1", "0.25"},
        {"-.5", "-0.5"},
        {"-0", "-0"},
        // Texts written by earlier versions (ten decimals, six-digit exponents).
        {"0.5000000000", "0.5"},
        {"1.0594630944", "1.0594630944"},
        {"1.000000e-07", "1e-07"},
        {"-3.000000e+09", "-3000000000"},
        {"4.9406564584124654e-324", "5e-324"},
        {"123456789012345678", "123456789012345680"},
        {"-12", "-12"},
        {"0123", "123"},
        {"1e400", "null"},
        {"1e-400", "0"},
        {"1e999999999999999999999", "null"},
        {"0.000000000000000000000000000000000000000001e42", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip(c.text), c.printedAs) << c.text;
}

// Decimals of up to 15 digits take a shorter path than longer ones; both
// must give what the full conversion gives, bit for bit.
TEST(JsonNumbers, DecimalsReadAsTheFullConversionReadsThem) {
    std::mt19937_64 rng(7);
    std::vector<std::string> texts = {"0.1", "0.3", "1.0594630944", "0.0000000000001", "999999999999.999",
                                      "123456789012345.6", "9007199254740993.5", "-0.7", "0.123456789012345",
                                      "0.1234567890123456", "440.0", "2.5e-1"};
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 1 to 17, which puts texts on both sides of the 15-digit limit.
        const int digits = 1 + static_cast<int>(rng() % 17);
        // The first part is 1 to 10, so the digits never start with zero; a 10 supplies two digits
        // at once.
        std::string d = std::to_string(rng() % 10 + 1);
        while (static_cast<int>(d.size()) < digits) d += static_cast<char>('0' + rng() % 10);
        // The point falls before the last digit at the latest, so at least one digit follows it.
        // With the digits 4071, position 2 gives "40.71" and position 0 gives "0.4071".
        const size_t point = rng() % d.size();
        std::string text = (point == 0 ? "0" : d.substr(0, point)) + "." + d.substr(point);
        if (rng() % 4 == 0) text = "-" + text;
        texts.push_back(text);
    }
    int mismatches = 0;
    for (const std::string& text : texts) {
        JsonPtr n(jsonParse(text.c_str()));
        ASSERT_TRUE(n) << text;
        // strtod follows the process locale, so this comparison needs one whose decimal sign is a
        // point.
        const double expected = std::strtod(text.c_str(), nullptr);
        // The counter stands after the bit comparison in the condition, so it goes up just for
        // values that differ, and past five they are counted without a report.
        if (std::bit_cast<uint64_t>(n->valueDouble) != std::bit_cast<uint64_t>(expected) && ++mismatches <= 5)
            ADD_FAILURE() << text << " read as " << std::hexfloat << n->valueDouble << ", not " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

// valueInt drops the fraction toward zero, so -7.9 gives -7, and is held at the 32-bit limits for
// values beyond them, infinity included. NaN gives 0. Parsed and created numbers are both checked.
TEST(JsonNumbers, ValueIntSaturates) {
    struct Case { const char* text; int32_t valueInt; };
    const std::vector<Case> cases = {
        {"1e12", 2147483647}, {"-1e12", -2147483647 - 1}, {"-7.9", -7}, {"7.9", 7}, {"1e400", 2147483647},
    };
    for (const auto& c : cases) {
        JsonPtr n(jsonParse(c.text));
        ASSERT_TRUE(n) << c.text;
        EXPECT_EQ(n->valueInt, c.valueInt) << c.text;
    }
    JsonPtr big(jsonCreateNumber(1e300));
    EXPECT_EQ(big->valueInt, 2147483647);
    JsonPtr nan(jsonCreateNumber(std::nan("")));
    EXPECT_EQ(nan->valueInt, 0);
}

TEST(JsonNumbers, SameOutputUnderCommaDecimalLocale) {
    const char* text = R"({"a": 0.5, "b": [1.0594630943592953, 1e-7, 3000000000, -2.75], "c": 12})";
    const std::string plain = roundTrip(text, true);
    // A null locale name asks for the current setting without changing it. The answer is copied
    // into saved because a later setlocale call may overwrite the returned string.
    const char* old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 missing: run scripts/setup.sh";
    const std::string german = roundTrip(text, true);
    JsonPtr n(jsonParse("2.5"));
    // The locale belongs to the whole process, so it is restored before the checks; a failed
    // assertion would otherwise return early and leave the comma locale to later tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(german, plain);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->valueDouble, 2.5);
}

TEST(JsonParse, Structure) {
    struct Case { const char* text; const char* unformatted; };
    // Control characters ahead of the value are skipped like blanks. Text after a complete
    // top-level value is ignored, yet inside a container each item must be followed by a comma or
    // the closing bracket, and a trailing comma is an error.
    const std::vector<Case> cases = {
        {"\x01\x02 \t\r\n{}", "{}"},
        {"[]", "[]"},
        {"[1,2]", "[1,2]"},
        {" [ 1 , \"x\" , true , false , null ] ", "[1,\"x\",true,false,null]"},
        {"{\"a\":{\"b\":[{}]}}", "{\"a\":{\"b\":[{}]}}"},
        {"\"open", "\"open\""},            // unterminated string ends at the text end
        {"{\"open:1}", "<error>"},         // unterminated key
        {"[1,]", "<error>"},
        {"[1 2]", "<error>"},
        {"{\"a\" 1}", "<error>"},
        {"{\"a\":1,}", "<error>"},
        {"{1:2}", "<error>"},
        {"nul", "<error>"},
        {"", "<error>"},
        {"tru", "<error>"},
        {"true junk", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip(c.text), c.unformatted) << c.text;
    EXPECT_EQ(jsonParse(nullptr), nullptr);
}

TEST(JsonParse, Strings) {
    struct Case { const char* text; std::string value; };
    const std::vector<Case> cases = {
        {"\"\\u00e9\"", "\xC3\xA9"},
        {"\"\\u00E9\"", "\xC3\xA9"},
        {"\"\\ud83d\\ude00\"", "\xF0\x9F\x98\x80"},
        {"\"a\\u0000b\"", "ab"},
        {"\"a\\udc00b\"", "ab"},         // lone low surrogate
        {"\"a\\ud83dxb\"", "axb"},       // high surrogate without a partner
        {"\"a\\ud83d\\u0041b\"", "ab"},   // partner out of range
        {"\"\\u00zz\"", ""},             // non-hex digits give 0
        {"\"\\\"\\\\\\/\\q\"", "\"\\/q"},
        {"\"\\b\\f\\n\\r\\t\"", "\b\f\n\r\t"},
        {"\"\\u20ac\"", "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        JsonPtr n(jsonParse(c.text));
        ASSERT_TRUE(n) << c.text;
        ASSERT_EQ(jsonKind(n.get()), JsonString);
        EXPECT_EQ(std::string(n->valueString), c.value) << c.text;
    }
}

TEST(JsonParse, TruncatedEscapesAreErrors) {
    // Each text is copied into an exact-size buffer so ASan sees any over-read.
    for (const char* text : {"\"abc\\", "\"\\u", "\"\\u12", "\"\\u123", "\"\\ud83d\\u", "\"\\ud83d\\ude0",
                             "[\"\\u12\"]", "{\"k\\", "\"\\ud83d\\ud"}) {
        // The extra byte is the terminator, so the buffer ends right behind it and a parser that
        // skips a fixed number of escape characters would run off the end.
        std::vector<char> exact(text, text + std::strlen(text) + 1);
        EXPECT_EQ(jsonParse(exact.data()), nullptr) << text;
    }
}

TEST(JsonParse, DepthLimit) {
    auto nested = [](int depth, char open, char close) {
        return std::string(depth, open) + std::string(depth, close);
    };
    // 512 open arrays are the deepest accepted nesting and one more is refused. The very deep text
    // shows that the parser gives up at the limit instead of following the nesting down.
    JsonPtr ok(jsonParse(nested(512, '[', ']').c_str()));
    EXPECT_TRUE(ok);
    EXPECT_EQ(jsonParse(nested(513, '[', ']').c_str()), nullptr);
    EXPECT_EQ(jsonParse(nested(100000, '[', ']').c_str()), nullptr);
    std::string objects;
    // Objects count toward the same kind of limit: 600 levels around the value 1 are refused,
    // although the text is otherwise well formed.
    for (int i = 0; i < 600; ++i) objects += "{\"a\":";
    objects += "1" + std::string(600, '}');
    EXPECT_EQ(jsonParse(objects.c_str()), nullptr);
}

TEST(JsonPrint, Layout) {
    JsonPtr root(jsonParse(R"({"name":"x","list":[1,2],"empty":{},"arr":[],"sub":{"k":true}})"));
    ASSERT_TRUE(root);
    // Objects put each member on its own line with a tab after the colon, while arrays stay on one
    // line with a comma and a blank between items.
    EXPECT_EQ(printed(root.get(), true),
              "{\n\t\"name\":\t\"x\",\n\t\"list\":\t[1, 2],\n\t\"empty\":\t{\n},\n\t\"arr\":\t[],\n"
              "\t\"sub\":\t{\n\t\t\"k\":\ttrue\n\t}\n}");
    JsonPtr empty(jsonCreateObject());
    EXPECT_EQ(printed(empty.get(), true), "{\n}");
    // An empty object still breaks the line, and its closing brace stands one tab left of its own
    // key: "c" is indented by three tabs, its brace by two. The closing brace of a filled object
    // lines up with its key.
    JsonPtr deep(jsonParse(R"({"a":{"b":{"c":{}}}})"));
    EXPECT_EQ(printed(deep.get(), true), "{\n\t\"a\":\t{\n\t\t\"b\":\t{\n\t\t\t\"c\":\t{\n\t\t}\n\t\t}\n\t}\n}");
}

TEST(JsonPrint, StringEscapes) {
    JsonPtr s(jsonCreateString("a\tb\x01\"\\/\xC3\xA9\n"));
    EXPECT_EQ(printed(s.get(), false), "\"a\\tb\\u0001\\\"\\\\/\xC3\xA9\\n\"");
    JsonPtr back(jsonParse(printed(s.get(), false).c_str()));
    EXPECT_STREQ(back->valueString, s->valueString);
}

TEST(JsonPrint, UnknownKindFails) {
    JsonPtr root(jsonParse("[1,2]"));
    // The second element gets a type the printer does not know. The whole print must then return
    // null, not the text of the elements before it.
    root->child->next->type = 7;
    EXPECT_EQ(jsonPrint(root.get()), nullptr);
    EXPECT_EQ(jsonPrintBuffered(root.get(), 16, true), nullptr);
}

TEST(JsonPrint, BufferedEqualsPlainAndGrows) {
    JsonPtr root(jsonCreateObject());
    for (int i = 0; i < 500; ++i) {
        jsonAddItemToObject(root.get(), ("key" + std::to_string(i)).c_str(), jsonCreateNumber(i * 0.25));
    }
    const std::string plain = printed(root.get(), true);
    // Starting with 16 bytes, 500 members force the buffer to grow many times, so text lost in a
    // move would differ from the plain print.
    JsonText buffered(jsonPrintBuffered(root.get(), 16, true));
    ASSERT_TRUE(buffered);
    EXPECT_EQ(plain, buffered.get());

    // Starts with no buffer at all, so the print call has to allocate one itself. The first value
    // is 0 * 0.25, printed as "0", which needs two bytes with its terminator.
    JsonPrintBuffer b{nullptr, 0, 0};
    char* at = jsonPrintValue(root->child, 0, false, &b);
    ASSERT_TRUE(at);
    EXPECT_STREQ(at, "0");
    EXPECT_GE(b.length, 2);
    // A power of two has a single bit set, so n & (n - 1) is 0: 16 & 15 gives 0, while 12 & 11
    // gives 8.
    EXPECT_EQ(b.length & (b.length - 1), 0) << "power-of-two capacity";
    // The struct does not release its buffer, so the test has to.
    std::free(b.buffer);
}

TEST(JsonObject, CaseInsensitiveKeysFirstWins) {
    // Keys that differ in case are both kept by the parser; lookups ignore case and return the
    // first match in order.
    JsonPtr root(jsonParse(R"({"a":1,"A":2,"Bee":3})"));
    ASSERT_TRUE(root);
    EXPECT_EQ(jsonGetArraySize(root.get()), 3);
    EXPECT_EQ(jsonGetObjectItem(root.get(), "a")->valueInt, 1);
    EXPECT_EQ(jsonGetObjectItem(root.get(), "A")->valueInt, 1);
    EXPECT_EQ(jsonGetObjectItem(root.get(), "bEE")->valueInt, 3);
    EXPECT_EQ(jsonGetObjectItem(root.get(), "Be"), nullptr);
    EXPECT_EQ(jsonGetObjectItem(root.get(), nullptr), nullptr);

    // Asking for "A" removes the member spelled "a", as it comes first. The later "A" with value 2
    // then becomes the match for either spelling.
    JsonPtr removed(jsonDetachItemFromObject(root.get(), "A"));
    EXPECT_EQ(removed->valueInt, 1);
    EXPECT_EQ(jsonGetObjectItem(root.get(), "a")->valueInt, 2);

    // The replacement takes the spelling passed in, so "Bee" turns into "BEE" in the output.
    jsonReplaceItemInObject(root.get(), "BEE", jsonCreateString("x"));
    EXPECT_EQ(printed(root.get(), false), R"({"A":2,"BEE":"x"})");
}

TEST(JsonObject, CaseCompare) {
    EXPECT_EQ(jsonStrCaseCmp(nullptr, nullptr), 0);
    EXPECT_NE(jsonStrCaseCmp("a", nullptr), 0);
    EXPECT_EQ(jsonStrCaseCmp("ABC", "abc"), 0);
    EXPECT_LT(jsonStrCaseCmp("abc", "abd"), 0);
    // Bytes must compare as unsigned: 0xC3 is 195 and sorts after "a", but as a signed char it
    // would be -61 and sort before it.
    EXPECT_GT(jsonStrCaseCmp("\xC3", "a"), 0);
}

TEST(JsonArray, IndexingDetachReplace) {
    const int values[] = {10, 20, 30, 40};
    JsonPtr a(jsonCreateIntArray(values, 4));
    // A negative index gives the first item, while an index past the end gives null.
    EXPECT_EQ(jsonGetArrayItem(a.get(), -1)->valueInt, 10);
    EXPECT_EQ(jsonGetArrayItem(a.get(), 3)->valueInt, 40);
    EXPECT_EQ(jsonGetArrayItem(a.get(), 4), nullptr);

    JsonPtr second(jsonDetachItemFromArray(a.get(), 1));
    EXPECT_EQ(second->valueInt, 20);
    // A detached node has its sibling links cleared; a link left over would drag its former
    // neighbours into the next list.
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(second->prev, nullptr);
    // After 20 was detached the array is [10,30,40]; deleting index 0 leaves [30,40], and the
    // replacement at index 1 makes it [30,true].
    jsonDeleteItemFromArray(a.get(), 0);
    jsonReplaceItemInArray(a.get(), 1, jsonCreateBool(1));
    JsonNode* pastEnd = jsonCreateBool(0);
    jsonReplaceItemInArray(a.get(), 5, pastEnd);
    // A replacement past the end does not take the node, so it still belongs to the test and has
    // to be deleted here.
    jsonDelete(pastEnd);
    EXPECT_EQ(printed(a.get(), false), "[30,true]");
    EXPECT_EQ(a->child->next->prev, a->child);
    // Appending null is ignored and leaves the size at 2.
    jsonAddItemToArray(a.get(), nullptr);
    EXPECT_EQ(jsonGetArraySize(a.get()), 2);
}

// Appends go after the true last child whatever edits came before them.
TEST(JsonArray, AppendAfterEditsKeepsOrder) {
    struct Case {
        const char* start;
        void (*edit)(JsonNode*);
        const char* expect; // after the edit and appending 9
    };
    const Case cases[] = {
        {"[0,1,2]", [](JsonNode*) {}, "[0,1,2,9]"},
        {"[0,1,2]", [](JsonNode* a) { jsonDelete(jsonDetachItemFromArray(a, 2)); }, "[0,1,9]"},
        {"[0,1,2]", [](JsonNode* a) { jsonDelete(jsonDetachItemFromArray(a, 0)); }, "[1,2,9]"},
        {"[0]", [](JsonNode* a) { jsonDeleteItemFromArray(a, 0); }, "[9]"},
        {"[0,1,2]", [](JsonNode* a) { jsonReplaceItemInArray(a, 2, jsonCreateString("x")); }, "[0,1,\"x\",9]"},
        {"[0,1,2]",
         [](JsonNode* a) {
             // Moves the last node behind a new one: [0,1] becomes [0,1,true] and then
             // [0,1,true,2]. An append that relied on a stale last child would lose or misplace an
             // item.
             JsonNode* last = jsonDetachItemFromArray(a, 2);
             jsonAddItemToArray(a, jsonCreateBool(1));
             jsonAddItemToArray(a, last);
         },
         "[0,1,true,2,9]"},
        {"{\"a\":0,\"b\":1}", [](JsonNode* o) { jsonDeleteItemFromObject(o, "B"); }, "{\"a\":0,\"\":9}"},
        {"{\"a\":0,\"b\":1}", [](JsonNode* o) { jsonReplaceItemInObject(o, "b", jsonCreateNumber(5)); },
         "{\"a\":0,\"b\":5,\"\":9}"},
    };
    for (const Case& c : cases) {
        JsonPtr root(jsonParse(c.start));
        ASSERT_TRUE(root) << c.start;
        c.edit(root.get());
        // Objects get the 9 under an empty key, which is why their expected texts end in "\"\":9".
        if (jsonKind(root.get()) == JsonObject)
            jsonAddItemToObject(root.get(), "", jsonCreateNumber(9));
        else
            jsonAddItemToArray(root.get(), jsonCreateNumber(9));
        EXPECT_EQ(printed(root.get(), false), c.expect) << c.start;
        // The copy is appended to as well, because it needs a correct last child of its own and
        // not one that points into the source tree.
        JsonPtr copy(jsonDuplicate(root.get()));
        jsonAddItemToArray(copy.get(), jsonParse("null"));
        EXPECT_EQ(jsonKind(jsonGetArrayItem(copy.get(), jsonGetArraySize(copy.get()) - 1)), JsonNull);
        // Printing follows next alone, so the backward links are checked separately.
        for (const JsonNode* n = root->child; n && n->next; n = n->next) EXPECT_EQ(n->next->prev, n);
    }
}

TEST(JsonTree, DuplicateReferenceAndConstKey) {
    // The key is stored by address, as the pointer comparison below shows, so the array must
    // outlive the nodes that use it; static storage ensures that.
    static const char kName[] = "constName";
    JsonPtr root(jsonParse(R"({"list":[1,{"x":"y"}],"s":"t"})"));
    JsonPtr holder(jsonCreateObject());
    jsonAddItemToObjectConstKey(holder.get(), kName, jsonCreateNumber(1.5));
    // The reference shows the list of root without taking it over, so both trees print the same
    // children.
    jsonAddItemReferenceToObject(holder.get(), "ref", jsonGetObjectItem(root.get(), "list"));
    EXPECT_EQ(printed(holder.get(), false), R"({"constName":1.5,"ref":[1,{"x":"y"}]})");
    EXPECT_EQ(holder->child->key, kName);

    // Made while root and holder both exist. The copy must have its own key text and its own list,
    // with neither the const-key nor the reference flag, or deleting it would treat its memory
    // wrongly.
    JsonPtr copy(jsonDuplicate(holder.get()));
    holder.reset(); // the reference owns nothing: root is intact
    EXPECT_EQ(printed(root.get(), false), R"({"list":[1,{"x":"y"}],"s":"t"})");
    EXPECT_EQ(printed(copy.get(), false), R"({"constName":1.5,"ref":[1,{"x":"y"}]})");
    EXPECT_EQ(copy->child->type & (JsonConstKey | JsonIsReference), 0);
    EXPECT_EQ(copy->child->next->type & JsonIsReference, 0);
    EXPECT_NE(copy->child->key, kName);

    // Re-keying a const-keyed item must not free the literal.
    JsonNode* item = jsonDetachItemFromObject(copy.get(), "ref");
    item->type |= JsonConstKey;
    // The duplicated item owns its key, so the old text is freed before the literal takes its
    // place; otherwise it would leak.
    std::free(item->key);
    item->key = const_cast<char*>(kName);
    jsonAddItemToObject(copy.get(), "again", item);
    EXPECT_EQ(printed(copy.get(), false), R"({"constName":1.5,"again":[1,{"x":"y"}]})");
}

// A parsed tree keeps its nodes and texts in shared blocks: a node moved
// out of it, re-keyed or replaced keeps its texts after the tree is gone,
// and may be released on another thread.
TEST(JsonTree, ParsedNodesOutliveTheirTree) {
    // The closing brace comes with the second piece below, so the text is complete only after the
    // long string has been added.
    std::string text = R"({"keep":{"name":"kept text","list":[1,"two",{"x":"y"}]},"drop":"gone")";
    text += R"(,"long":")" + std::string(70000, 'L') + R"("})";
    JsonPtr source(jsonParse(text.c_str()));
    ASSERT_TRUE(source);
    JsonPtr kept(jsonDetachItemFromObject(source.get(), "keep"));
    JsonPtr longText(jsonDetachItemFromObject(source.get(), "long"));
    // Taken from a subtree that was itself already detached, leaving [1,{"x":"y"}] behind.
    JsonNode* two = jsonDetachItemFromArray(jsonGetObjectItem(kept.get(), "list"), 1);
    JsonPtr holder(jsonCreateObject());
    jsonAddItemToObject(holder.get(), "renamed", two);
    jsonAddItemToObjectConstKey(holder.get(), "constant", jsonDetachItemFromObject(source.get(), "drop"));
    jsonReplaceItemInObject(kept.get(), "name", jsonCreateString("new text"));
    // jsonParseValue fills a node made by the caller, so this tree mixes a separately created root
    // with parsed children.
    JsonNode* caller = jsonCreateObject();
    ASSERT_TRUE(jsonParseValue(caller, R"({"a":"b","c":[3]})"));
    jsonAddItemToObject(holder.get(), "parsedInto", caller);
    // The source goes before the checks, so a moved node that still depended on it would be
    // reading released memory.
    source.reset();

    EXPECT_EQ(printed(kept.get(), false), R"({"name":"new text","list":[1,{"x":"y"}]})");
    EXPECT_EQ(printed(holder.get(), false),
              R"({"renamed":"two","constant":"gone","parsedInto":{"a":"b","c":[3]}})");
    EXPECT_EQ(std::string(longText->valueString), std::string(70000, 'L'));
    EXPECT_STREQ(longText->key, "long");
    JsonPtr copy(jsonDuplicate(holder.get()));
    // Join returns before anything else is touched, so the release happens on another thread but
    // not at the same time as other work on these trees.
    std::thread([&] {
        kept.reset();
        longText.reset();
    }).join();
    holder.reset();
    // Printed after its source was released, which shows that the duplicate shares no text with
    // it.
    EXPECT_EQ(printed(copy.get(), false), R"({"renamed":"two","constant":"gone","parsedInto":{"a":"b","c":[3]}})");

    // The last node of a parse, in a block of its own, outlives every other
    // node and is still moved and re-keyed.
    JsonPtr pair(jsonParse((R"({"a":1,"long":")" + std::string(70000, 'M') + R"("})").c_str()));
    ASSERT_TRUE(pair);
    // The node is detached and its tree destroyed before it is given the new key "moved", so both
    // the re-keying and the long text must work with every other node of that parse gone.
    JsonNode* last = jsonDetachItemFromObject(pair.get(), "long");
    pair.reset();
    JsonPtr other(jsonCreateArray());
    jsonAddItemToArray(other.get(), jsonCreateObject());
    jsonAddItemToObject(other->child, "moved", last);
    EXPECT_STREQ(jsonGetObjectItem(other->child, "moved")->valueString, std::string(70000, 'M').c_str());
}

} // namespace
