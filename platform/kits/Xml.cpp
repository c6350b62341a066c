/*
 * Turns XML text into a tree of linked elements in one forward pass, without recursion. The parse
 * loop tracks the innermost open element and the sibling closed last, and these two decide where a
 * new element is hooked in. Names, values and attribute arrays live in containers owned by the
 * document while elements hold plain pointers into them, so a tree lasts until the next parse or
 * the document's end. An element is linked before its attributes are read, so it stays in the tree
 * when its own tag turns out bad.
 */
#include "platform/kits/Xml.h"
#include "platform/os/Utf8.h"

#include <cstdint>
#include <cstring>

namespace sorvane::xml {

namespace {

// Serves as the attribute list until the start tag has been read, so attrs is a valid empty list
// from the moment an element is linked.
const char* const kNoAttributes[] = {nullptr};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Ends a name: blanks, tag punctuation, '='. A '/' ends it only before '>'.
bool endsName(const char* p, const char* end) {
    const char c = *p;
    if (isSpace(c) || c == '>' || c == '<' || c == '=' || c == '"' || c == '\'') {
        return true;
    }
    // An unquoted value such as a/b therefore stays in one piece, while the '/' of <a/> ends the
    // name.
    return c == '/' && p + 1 < end && p[1] == '>';
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    // U+0000 would cut short a value handed out as a C string, and surrogates or numbers past
    // U+10FFFF have no valid UTF-8 form, so U+FFFD takes their place.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    // The qualifier matters: an unqualified call would come back to this function.
    sorvane::os::appendUtf8(out, cp);
}

// Reads one reference at p ('&'); answers the length used, 0 when it is none.
std::size_t readReference(const char* p, const char* end, std::string& out) {
    static const struct {
        const char* name;
        char ch;
    } named[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}};
    const std::size_t left = static_cast<std::size_t>(end - p) - 1;
    for (const auto& n : named) {
        // The ';' is part of each table name, so "&lt" without it does not match.
        const std::size_t l = std::strlen(n.name);
        if (left >= l && std::memcmp(p + 1, n.name, l) == 0) {
            out += n.ch;
            return l + 1;
        }
    }
    // The shortest numeric form, such as "#9;", takes three bytes after the '&', so p[2] can be
    // read below.
    if (left < 3 || p[1] != '#') {
        return 0;
    }
    const char* q = p + 2;
    const bool hex = (*q == 'x' || *q == 'X');
    if (hex) {
        ++q;
    }
    std::uint32_t cp = 0;
    int digits = 0;
    for (; q < end && *q != ';'; ++q, ++digits) {
        int d;
        if (*q >= '0' && *q <= '9') {
            d = *q - '0';
        } else if (hex && *q >= 'a' && *q <= 'f') {
            d = *q - 'a' + 10;
        } else if (hex && *q >= 'A' && *q <= 'F') {
            d = *q - 'A' + 10;
        } else {
            return 0;
        }
        // Saturate: anything past the Unicode range becomes U+FFFD anyway.
        cp = cp > 0x10FFFF ? cp : cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    // Without a ';' or without a digit, as in "&#x;", it is no reference. For "&#65;" the loop
    // makes 6, then 65, and stops with q four bytes past p, so the length answered is 5.
    if (q >= end || digits == 0) {
        return 0;
    }
    appendUtf8(out, cp);
    return static_cast<std::size_t>(q - p) + 1;
}

} // namespace

std::string decodeEntities(const char* text, std::size_t len) {
    std::string out;
    out.reserve(len);
    const char* end = text + len;
    for (const char* p = text; p < end;) {
        if (*p == '&') {
            // A decoded character goes straight to the output and is not looked at again, so
            // "&amp;lt;" gives "&lt;". An '&' that starts no reference is copied, and scanning
            // goes on right after it.
            if (const std::size_t used = readReference(p, end, out)) {
                p += used;
                continue;
            }
        }
        out += *p++;
    }
    return out;
}

// A deque does not move its elements on push_back, so the pointer stays valid as more strings are
// added. Growth of a vector would move short strings, whose characters may sit inside the string
// object.
const char* Document::keep(std::string s) {
    strings.push_back(std::move(s));
    return strings.back().c_str();
}

// previous is the sibling closed last, null for a first child. The root has neither parent nor
// previous, and parse records it itself.
Element* Document::newElement(Element* parent, Element* previous, int line) {
    elements.emplace_back();
    Element* e = &elements.back();
    e->parent = parent;
    e->line = line;
    e->attrs = kNoAttributes;
    if (previous) {
        previous->ordered = e;
    } else if (parent) {
        parent->child = e;
    }
    return e;
}

bool Document::parse(const char* text, std::size_t len) {
    // Clearing frees what an earlier tree points at, so elements and strings taken from a previous
    // parse are gone from here on, even when this parse fails.
    elements.clear();
    strings.clear();
    attrLists.clear();
    rootElement = nullptr;
    errorText.clear();
    errorAt = 0;
    if (!text) {
        errorText = "no text";
        return false;
    }
    const char* p = text;
    const char* const end = text + len;
    int line = 1;
    // Newlines are counted onward from where the last count stopped, so all line numbers together
    // cost one pass. Positions must be asked for in rising order; an earlier one would get the
    // line of the later.
    const char* counted = text;
    auto lineHere = [&](const char* at) {
        for (; counted < at; ++counted) {
            line += (*counted == '\n');
        }
        return line;
    };
    auto fail = [&](const char* at, const char* why) {
        errorAt = lineHere(at);
        errorText = why;
        return false;
    };
    auto startsWith = [&](const char* at, const char* s) {
        const std::size_t l = std::strlen(s);
        return static_cast<std::size_t>(end - at) >= l && std::memcmp(at, s, l) == 0;
    };
    auto skipPast = [&](const char* from, const char* mark) -> const char* {
        const std::size_t l = std::strlen(mark);
        for (const char* q = from; static_cast<std::size_t>(end - q) >= l; ++q) {
            if (std::memcmp(q, mark, l) == 0) {
                return q + l;
            }
        }
        return nullptr;
    };

    Element* open = nullptr; // innermost element whose end tag is still to come
    Element* last = nullptr; // last element closed under `open` (or the root)
    int depth = 0;
    bool rootDone = false;

    while (p < end) {
        if (*p != '<') {
            ++p; // character data is not kept
            continue;
        }
        const char* tagStart = p;
        if (startsWith(p, "<?")) {
            // p becomes null when the mark is missing, so the error is placed by tagStart.
            if (!(p = skipPast(p + 2, "?>"))) {
                return fail(tagStart, "unterminated declaration");
            }
            continue;
        }
        if (startsWith(p, "<!--")) {
            // The search starts after the opening dashes, so "<!-->" does not close itself.
            if (!(p = skipPast(p + 4, "-->"))) {
                return fail(tagStart, "unterminated comment");
            }
            continue;
        }
        if (startsWith(p, "<![CDATA[")) {
            if (!(p = skipPast(p + 9, "]]>"))) {
                return fail(tagStart, "unterminated CDATA section");
            }
            continue;
        }
        // Must follow the comment and CDATA tests, whose marks also begin with "<!". Brackets are
        // counted to pass over a '>' in an internal subset: in "<!DOCTYPE a [<!ELEMENT b ANY>]>"
        // the count is 1 at the first '>' and 0 at the last, which ends it.
        if (startsWith(p, "<!")) {
            int brackets = 0;
            for (p += 2; p < end; ++p) {
                if (*p == '[') {
                    ++brackets;
                } else if (*p == ']') {
                    --brackets;
                } else if (*p == '>' && brackets <= 0) {
                    break;
                }
            }
            if (p >= end) {
                return fail(tagStart, "unterminated declaration");
            }
            ++p;
            continue;
        }
        if (startsWith(p, "</")) {
            const char* n = p + 2;
            const char* q = n;
            while (q < end && !endsName(q, end)) {
                ++q;
            }
            // Lengths are compared first, so "ab" cannot close "abc" and memcmp stays within both
            // names. With no element open, an end tag fails here.
            if (!open || std::strlen(open->name) != static_cast<std::size_t>(q - n) ||
                std::memcmp(open->name, n, static_cast<std::size_t>(q - n)) != 0) {
                return fail(tagStart, "end tag does not match the open element");
            }
            while (q < end && isSpace(*q)) {
                ++q;
            }
            if (q >= end || *q != '>') {
                return fail(tagStart, "unterminated end tag");
            }
            p = q + 1;
            // The element just closed becomes the sibling to which the next start tag under its
            // parent is attached.
            last = open;
            open = open->parent;
            --depth;
            if (!open) {
                rootDone = true;
            }
            continue;
        }

        // A start tag.
        const char* n = p + 1;
        const char* q = n;
        while (q < end && !endsName(q, end)) {
            ++q;
        }
        if (q == n) {
            return fail(tagStart, "missing element name");
        }
        if (rootDone) {
            return fail(tagStart, "a second root element");
        }
        // depth counts the open elements, so 256 levels are accepted and a 257th is refused,
        // self-closing or not.
        if (depth >= kMaxDepth) {
            return fail(tagStart, "elements nested too deeply");
        }
        Element* e = newElement(open, open ? last : nullptr, lineHere(tagStart));
        if (!open) {
            rootElement = e;
        }
        e->name = keep(std::string(n, q));
        attrLists.emplace_back();
        std::vector<const char*>& attrs = attrLists.back();
        std::string forms;
        bool valueNext = false; // the name about to be read is an unquoted value
        bool selfClosing = false;
        bool closed = false;
        p = q;
        while (p < end) {
            while (p < end && isSpace(*p)) {
                ++p;
            }
            if (p >= end) {
                break;
            }
            if (*p == '>') {
                ++p;
                closed = true;
                break;
            }
            if (*p == '/' && p + 1 < end && p[1] == '>') {
                p += 2;
                closed = selfClosing = true;
                break;
            }
            const char* a = p;
            while (p < end && !endsName(p, end)) {
                ++p;
            }
            if (p == a) {
                break; // '<', '=' or a quote where a name should be
            }
            attrs.push_back(keep(std::string(a, p)));
            const char* afterName = p;
            const bool wasValue = valueNext;
            valueNext = false;
            while (p < end && isSpace(*p)) {
                ++p;
            }
            if (p < end && *p == '=') {
                ++p;
                while (p < end && isSpace(*p)) {
                    ++p;
                }
                if (p < end && (*p == '"' || *p == '\'')) {
                    const char quote = *p++;
                    const char* v = p;
                    while (p < end && *p != quote) {
                        ++p;
                    }
                    forms += 'q';
                    // No closing quote: the empty value completes the pair, and p at the end
                    // selects the "unterminated start tag" text below.
                    if (p >= end) {
                        attrs.push_back("");
                        break;
                    }
                    attrs.push_back(keep(decodeEntities(v, static_cast<std::size_t>(p - v))));
                    ++p;
                    continue;
                }
                // Unquoted: the value is read as the next attribute's name.
                attrs.push_back("");
                // For width=10 this pass stores ("width", "") as 'n' and leaves p at the '1'. The
                // next pass reads "10" as a name and, through wasValue, marks it 'v', so forms
                // becomes "nv".
                forms += 'n';
                valueNext = true;
                continue;
            }
            attrs.push_back("");
            forms += wasValue ? 'v' : 'b';
            if (p == afterName && p < end && !isSpace(*p) && *p != '>' && *p != '/') {
                break; // a quote glued to a name
            }
        }
        if (attrs.size() % 2) {
            attrs.push_back("");
        }
        attrs.push_back(nullptr);
        // Taken only after the last push_back, since growth may move the array. Later elements add
        // other vectors to the deque and leave this one in place.
        e->attrs = attrs.data();
        e->forms = keep(std::move(forms));
        if (!closed) {
            return fail(tagStart, p >= end ? "unterminated start tag" : "bad attribute");
        }
        if (selfClosing) {
            last = e;
            if (!open) {
                rootDone = true;
            }
        } else {
            open = e;
            // The opened element has no children yet; a null last makes newElement set its child
            // link instead of a sibling's.
            last = nullptr;
            ++depth;
        }
    }
    // The error line is that of the end of the text, not of the start tag left open.
    if (open) {
        return fail(end, "unclosed element at the end of the text");
    }
    if (!rootElement) {
        return fail(end, "no root element");
    }
    return true;
}

} // namespace sorvane::xml
