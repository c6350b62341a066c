// layout_lint: checks a layout text for what the builder would silently get
// wrong: an attribute without value (bare flag or "") directly followed by an
// unquoted one, element names neither stock nor known to the factory, tag
// names the enum text does not hold, children under a non-container, and XML
// errors; and, with --require, names of a list that the layout never uses
// (as a tag attribute's value or as an element name); and, with --overlays,
// siblings that overlap: pages (with a pagenumber) are alternatives and may lie over anything,
// the listed elements (buttons laid over others, bypass overlays) too.
//   layout_lint FILE [--enum FILE]... [--elements A,B,...] [--containers A,B,...]
//               [--require FILE] [--overlays A,B,...]
// The required list holds one name a line; blank lines and text after '#' are
// ignored.
// Prints "FILE:LINE: problem" lines; exit 0 clean, 1 problems, 2 usage or I/O.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Libraries/Editor/LayoutAttributes.h"
#include "Libraries/Editor/StockElements.h"
#include "Libraries/Framework/TagDictionary.h"
#include "platform/kits/Xml.h"

namespace {

bool readFile(const char* path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

std::set<std::string> splitList(const char* text) {
    std::set<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (!item.empty()) {
            out.insert(item);
        }
    }
    return out;
}

struct Rect {
    double left, top, right, bottom;
};

struct Linter {
    std::string file;
    bool haveEnum = false;
    bool overlapCheck = false;
    std::set<std::string> elements, containers, overlays;
    std::set<std::string> used;
    int problems = 0;

    void report(int line, const std::string& what) {
        std::printf("%s:%d: %s\n", file.c_str(), line, what.c_str());
        ++problems;
    }

    // Where each sibling lies, as the builder places it: x and y within the
    // parent, _x and _y after the previous sibling.
    void checkOverlaps(const sorvane::xml::Element* first) {
        struct Placed {
            const sorvane::xml::Element* e;
            Rect r;
        };
        std::vector<Placed> placed;
        Rect previous{0, 0, 0, 0};
        for (const sorvane::xml::Element* e = first; e; e = e->ordered) {
            const char* const* a = e->attrs;
            auto num = [&](const char* key) { return double(layoutattr::toInt(layoutattr::find(a, key))); };
            const double w = num("width"), h = num("height");
            const double x = layoutattr::find(a, "_x") ? previous.right + num("_x") : num("x");
            const double y = layoutattr::find(a, "_y") ? previous.bottom + num("_y") : num("y");
            previous = Rect{x, y, x + w, y + h};
            if (w > 0 && h > 0) placed.push_back({e, previous});
        }
        auto free = [&](const sorvane::xml::Element* e) {
            return layoutattr::find(e->attrs, "pagenumber") != nullptr || overlays.count(e->name) != 0;
        };
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                const Placed &p = placed[i], &q = placed[j];
                if (free(p.e) || free(q.e)) continue;
                if (p.r.left < q.r.right && q.r.left < p.r.right && p.r.top < q.r.bottom && q.r.top < p.r.bottom)
                    report(q.e->line, "<" + std::string(q.e->name) + "> overlaps its sibling <" + p.e->name +
                                          "> of line " + std::to_string(p.e->line));
            }
    }

    void check(const sorvane::xml::Element* e) {
        if (overlapCheck) checkOverlaps(e);
        for (; e; e = e->ordered) {
            const std::string name = e->name;
            used.insert(name);
            const bool stock = isStockElementName(e->name);
            const bool isContainer = strcasecmp(e->name, "CGViewContainer") == 0 || containers.count(name);
            if (!stock && !elements.count(name) && !containers.count(name)) {
                report(e->line, "unknown element <" + name + ">");
            }
            const char* const* a = e->attrs;
            const std::size_t nForms = std::strlen(e->forms);
            for (std::size_t i = 0; a[2 * i]; ++i) {
                const char form = i < nForms ? e->forms[i] : 'q';
                const bool noValue = form == 'b' || (form == 'q' && !*a[2 * i + 1]);
                const char next = i + 1 < nForms ? e->forms[i + 1] : 0;
                if (noValue && next == 'n') {
                    report(e->line, "<" + name + ">: " + a[2 * i] + " has no value and is followed by the unquoted " +
                                        a[2 * i + 2] + ", which is read as its value");
                }
            }
            for (const char* attr : {"tag", "tag2", "buildMenuTag", "linktag", "snaptag"}) {
                const char* v = layoutattr::find(a, attr);
                if (v) {
                    used.insert(v);
                }
            }
            if (haveEnum) {
                for (const char* attr : {"tag", "tag2", "buildMenuTag", "linktag", "snaptag"}) {
                    const char* v = layoutattr::find(a, attr);
                    if (v && TagDictionary::instance().indexOf(v) == -1) {
                        report(e->line, "<" + name + ">: " + attr + "=" + v + " is not a tag name");
                    }
                }
            }
            if (e->child && !isContainer) {
                report(e->child->line, "<" + name + "> is not a container but has children (a missing /?)");
                continue;
            }
            if (stock || elements.count(name) || containers.count(name)) {
                check(e->child);
            }
        }
    }
};

// The names of a required list in list order, each with the line it stands on.
std::vector<std::pair<std::string, int>> readRequired(const std::string& text) {
    std::vector<std::pair<std::string, int>> out;
    std::stringstream ss(text);
    std::string line;
    for (int n = 1; std::getline(ss, line); ++n) {
        line = line.substr(0, line.find('#'));
        std::stringstream words(line);
        std::string w;
        while (words >> w) {
            out.emplace_back(w, n);
        }
    }
    return out;
}

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: layout_lint FILE [--enum FILE]... [--elements A,B,...] [--containers A,B,...] "
                      "[--require FILE] [--overlays A,B,...]\n");
}

int usage() {
    printUsage(stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Linter lint;
    std::string text;
    std::string requiredFile;
    std::vector<std::pair<std::string, int>> required;
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        printUsage(stdout);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--enum" && v) {
            std::string enumText;
            if (!readFile(v, enumText)) {
                std::fprintf(stderr, "layout_lint: cannot read %s\n", v);
                return 2;
            }
            TagDictionary::instance().parse(enumText.c_str());
            lint.haveEnum = true;
            ++i;
        } else if (a == "--elements" && v) {
            lint.elements = splitList(v);
            ++i;
        } else if (a == "--containers" && v) {
            lint.containers = splitList(v);
            ++i;
        } else if (a == "--overlays" && v) {
            lint.overlays = splitList(v);
            lint.overlapCheck = true;
            ++i;
        } else if (a == "--require" && v) {
            std::string listText;
            if (!readFile(v, listText)) {
                std::fprintf(stderr, "layout_lint: cannot read %s\n", v);
                return 2;
            }
            requiredFile = v;
            required = readRequired(listText);
            ++i;
        } else if (lint.file.empty() && a.rfind("--", 0) != 0) {
            lint.file = a;
        } else {
            return usage();
        }
    }
    if (lint.file.empty()) {
        return usage();
    }
    if (!readFile(lint.file.c_str(), text)) {
        std::fprintf(stderr, "layout_lint: cannot read %s\n", lint.file.c_str());
        return 2;
    }
    sorvane::xml::Document doc;
    if (!doc.parse(text)) {
        lint.report(doc.errorLine(), "XML error: " + doc.error());
    }
    if (doc.root()) {
        lint.check(doc.root()->child);
    }
    for (const auto& [name, line] : required) {
        if (!lint.used.count(name)) {
            std::printf("%s:%d: %s is required but the layout never uses it\n", requiredFile.c_str(), line,
                        name.c_str());
            ++lint.problems;
        }
    }
    return lint.problems ? 1 : 0;
}
