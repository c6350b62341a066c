// A small tolerant XML parser for the editor layouts. Besides quoted values it
// accepts unquoted values and bare flags, keeping them in the attribute list
// the way the layout readers expect: an unquoted value becomes two pairs
// (name, "") and (value, ""), a bare flag one pair (name, ""). The parse stops at
// the first error and keeps every element read before it.
// Threading: a document is used by one thread at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace sorvane::xml {

struct Element {
    const char* name = "";
    // name, value, name, value, ..., nullptr. Never null itself.
    const char* const* attrs = nullptr;
    Element* child = nullptr;   // first child
    Element* ordered = nullptr; // next element of the same parent, in document order
    Element* parent = nullptr;
    int line = 0;               // line of the element's start tag (from 1)
    // How each pair was written, one letter per pair: 'q' quoted value, 'b' bare
    // flag, 'n' a name with an unquoted value, 'v' that unquoted value.
    const char* forms = "";
};

class Document {
public:
    Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Parses text (len bytes; NUL bytes end nothing). Answers false on an
    // error; root() then holds what was read before it.
    bool parse(const char* text, std::size_t len);
    bool parse(const std::string& text) { return parse(text.data(), text.size()); }

    Element* root() const { return rootElement; }
    const std::string& error() const { return errorText; } // "" when none
    int errorLine() const { return errorAt; }

    static constexpr int kMaxDepth = 256;

private:
    const char* keep(std::string s);
    Element* newElement(Element* parent, Element* previous, int line);

    std::deque<Element> elements;
    std::deque<std::string> strings;
    std::deque<std::vector<const char*>> attrLists;
    Element* rootElement = nullptr;
    std::string errorText;
    int errorAt = 0;
};

// Decodes the entities and character references of a quoted value (the five
// named ones, &#N; and &#xH;). Anything else is kept as written.
std::string decodeEntities(const char* text, std::size_t len);

} // namespace sorvane::xml
