/*
 * Pins down how the XML parser treats both regular markup and the looser forms it accepts, such as
 * unquoted values and bare attribute names. Each test parses a text and walks the resulting tree,
 * in which children hang from the first child and continue through the ordered pointer. Failed
 * parses are inspected too, because the elements read before the error stay reachable from the
 * root.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kits/Xml.h"

using sorvane::xml::Document;
using sorvane::xml::Element;

namespace {

// The attribute list as "name=value" texts, one per pair.
std::vector<std::string> pairs(const Element* e) {
    std::vector<std::string> out;
    // Names and values alternate in one flat array that ends with a null name. An attribute
    // without a value has an empty string there, not null, so it does not end the loop.
    for (int i = 0; e->attrs[i]; i += 2) {
        out.push_back(std::string(e->attrs[i]) + "=" + e->attrs[i + 1]);
    }
    return out;
}

std::vector<std::string> childNames(const Element* e) {
    std::vector<std::string> out;
    for (const Element* c = e->child; c; c = c->ordered) {
        out.push_back(c->name);
    }
    return out;
}

} // namespace

TEST(Xml, AttributeFormsReachTheListAsPairs) {
    // An unquoted value does not become the value of its name: tag=kVoiceMode gives two pairs,
    // each with an empty value. Unknown or empty references stay as written, while a number beyond
    // the Unicode range becomes U+FFFD, the bytes EF BF BD.
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {R"(<a x="1" y="two words"/>)", {"x=1", "y=two words"}},
        {R"(<a tag=kVoiceMode/>)", {"tag=", "kVoiceMode="}},
        {R"(<a _y=-45 fill=0x030303>)" "</a>", {"_y=", "-45=", "fill=", "0x030303="}},
        {R"(<a showtriangle/>)", {"showtriangle="}},
        {R"(<a x="1" showtriangle>)" "</a>", {"x=1", "showtriangle="}},
        {R"(<a text="" tag=kX/>)", {"text=", "tag=", "kX="}},
        {R"(<a  x = "5"   y='6' />)", {"x=5", "y=6"}},
        {R"(<a t="&lt;&amp;&gt;&quot;&apos;"/>)", {"t=<&>\"'"}},
        {R"(<a t="&#65;&#x42;&#x1A7;&#xF01E;"/>)", {"t=AB\xC6\xA7\xEF\x80\x9E"}},
        {R"(<a t="&unknown; & &#;"/>)", {"t=&unknown; & &#;"}},
        {R"(<a t="&#99999999999999;"/>)", {"t=\xEF\xBF\xBD"}},
        {R"(<a t="x=5 y"/>)", {"t=x=5 y"}},
    };
    for (const Case& c : cases) {
        Document doc;
        EXPECT_TRUE(doc.parse(c.text)) << c.text << ": " << doc.error();
        ASSERT_NE(doc.root(), nullptr) << c.text;
        EXPECT_EQ(pairs(doc.root()), c.expected) << c.text;
    }
}

TEST(Xml, FormsTellHowEachPairWasWritten) {
    Document doc;
    ASSERT_TRUE(doc.parse(std::string(R"(<a x="1" tag=kA flag text="" n=-3 last/>)")));
    // One letter per pair: q for a quoted value, n for a name followed by an unquoted value, v for
    // that value, b for a bare name. So tag=kA adds "nv" and flag adds "b".
    EXPECT_STREQ(doc.root()->forms, "qnvbqnvb");
}

TEST(Xml, TreeOrderDeclarationCommentsAndLineEnds) {
    for (const char* eol : {"\n", "\r\n"}) {
        std::string text = std::string("<?xml version=\"1.0\"?>") + eol + "<!-- layout -->" + eol + "<ui>" + eol +
                           "  <nPage x=1>" + eol + "    <A/><!-- <B/> -->" + eol + "    <C t=\"line" + eol +
                           "two\"/>" + eol + "  </nPage>" + eol + "  <D/>" + eol + "</ui>" + eol;
        Document doc;
        ASSERT_TRUE(doc.parse(text)) << doc.error();
        const Element* ui = doc.root();
        EXPECT_STREQ(ui->name, "ui");
        EXPECT_EQ(childNames(ui), (std::vector<std::string>{"nPage", "D"}));
        EXPECT_EQ(childNames(ui->child), (std::vector<std::string>{"A", "C"}));
        // C starts on the sixth line in both variants, so "\r\n" must count as one line end. The
        // break inside its attribute comes after the tag has begun and does not change its number.
        EXPECT_EQ(ui->child->child->ordered->line, 6);
        EXPECT_EQ(ui->child->ordered->parent, ui);
    }
}

TEST(Xml, AnErrorKeepsWhatWasReadBefore) {
    // An element whose tag breaks off is still listed, as B is with the unclosed quote, but
    // nothing after the error is: D never appears.
    struct Case {
        const char* text;
        std::vector<std::string> children; // of the root
    } cases[] = {
        {"<ui><A/><B></C><D/></ui>", {"A", "B"}},   // wrong end tag
        {"<ui><A/><B x=\"open/></ui>", {"A", "B"}}, // value never ends
        {"<ui><A/><!-- never ends <D/></ui>", {"A"}},
        {"<ui><A/><B/>", {"A", "B"}}, // root never closed
        {"<ui><A/><B x=\"1\"\"2\"/></ui>", {"A", "B"}},
        {"<ui><A/><B <C/></ui>", {"A", "B"}},
        {"<ui><A/></ui><second/>", {"A"}},
        {"<ui><A/><></ui>", {"A"}},
    };
    for (const Case& c : cases) {
        Document doc;
        EXPECT_FALSE(doc.parse(c.text)) << c.text;
        EXPECT_FALSE(doc.error().empty()) << c.text;
        ASSERT_NE(doc.root(), nullptr) << c.text;
        EXPECT_EQ(childNames(doc.root()), c.children) << c.text;
    }
    Document empty;
    EXPECT_FALSE(empty.parse(""));
    EXPECT_EQ(empty.root(), nullptr);
    EXPECT_FALSE(empty.parse("just text"));
}

TEST(Xml, NestingDeeperThan256IsAnError) {
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) {
            s += "<e>";
        }
        for (int i = 0; i < depth; ++i) {
            s += "</e>";
        }
        return s;
    };
    Document ok;
    EXPECT_TRUE(ok.parse(nested(256))) << ok.error();
    Document deep;
    EXPECT_FALSE(deep.parse(nested(257)));
    int depth = 0;
    // Each level has a single child, so following child counts the levels; the 257th is refused
    // and the 256 before it are kept.
    for (const Element* e = deep.root(); e; e = e->child) {
        ++depth;
    }
    EXPECT_EQ(depth, 256);
    Document huge;
    EXPECT_FALSE(huge.parse(nested(100000))); // no stack exhaustion
}

TEST(Xml, TextWithoutTerminatorAndEmbeddedNul) {
    const char raw[] = {'<', 'a', ' ', 'x', '=', '"', '1', '"', '/', '>'};
    Document doc;
    ASSERT_TRUE(doc.parse(raw, sizeof raw)); // no NUL after the last byte is needed
    EXPECT_EQ(pairs(doc.root()), (std::vector<std::string>{"x=1"}));
    // The length is explicit because a string built from the literal alone would stop at the NUL:
    // 4 + 4 + 1 + 4 + 5 = 18 bytes.
    const std::string withNul("<ui><A/>\0<B/></ui>", 18);
    Document nul;
    EXPECT_TRUE(nul.parse(withNul));
    // B comes after the NUL, so finding it proves that parsing goes by length and not by
    // terminator.
    EXPECT_EQ(childNames(nul.root()), (std::vector<std::string>{"A", "B"}));
}
