// generate [--menu] CREATOR [NAME=VALUE ...]: runs a scale creator on a
// default scale and prints each interval ("num/den" when exact, then cents),
// then the period; --menu prints the STEPS menu of the MOS creator instead.
#include "tools/sorvane-probe/ProbeCommands.h"

#include "Libraries/Utils/FileUtils.h"
#include "tuning-source/model/LIMConvert.h"
#include "platform/os/NumberText.h"
#include "tuning-source/generators/Rank2MOSScaleCreator.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/generators/ScaleCreators.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>

using namespace zirade;

namespace {

// Reduces a name to upper case without spaces, underscores or hyphens, so "Max-den_ 2" and
// "MAXDEN2" compare equal. Other punctuation stays significant.
std::string normalised(const std::string& text) {
    std::string out;
    for (char ch : text)
        if (ch != ' ' && ch != '_' && ch != '-')
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Text that is wholly an integer is taken as an index and never tried as a name, so an index out
// of range gives -1. Otherwise the first creator whose normalised name matches wins.
int findCreator(const ScaleCreators& creators, const std::string& name) {
    int32_t index = -1;
    const char* end = nullptr;
    if (sorvane::numtext::parseInt(name.c_str(), index, &end) && *end == '\0')
        return index >= 0 && index < creators.creatorCount() ? index : -1;
    for (int c = 0; c < creators.creatorCount(); ++c)
        if (normalised(creators.getCreatorName(c)) == normalised(name))
            return c;
    return -1;
}

// Two passes, so a match on the creator's own parameter names beats one on the table's row names.
// The index c must be valid, as findCreator returns it, because the creator is dereferenced
// unchecked.
int findParam(const ScaleCreators& creators, int c, const std::string& name) {
    const std::string key = normalised(name);
    ScaleCreator* creator = creators.creator(c);
    for (int i = 0; i < creator->numParams(); ++i)
        if (normalised(creator->params()[i].name) == key)
            return i;
    // The table's own row names.
    for (int i = 0; i < creator->numParams(); ++i) {
        const CreatorParam& p = creator->params()[i];
        if (normalised(creators.tableEntry(p.group, p.indexInGroup).name) == key)
            return i;
    }
    return -1;
}

// "a/b", "a:b", "700c" (cents) or a decimal value.
bool parseRatio(const std::string& text, double& num, double& den) {
    // Splits at the first separator only: "3/2/1" leaves "2/1" as the denominator, which fails its
    // end check. num and den may already be written when the result is false, so callers use them
    // only on true.
    const size_t slash = text.find_first_of("/:");
    const char* end = nullptr;
    if (slash != std::string::npos) {
        const std::string top = text.substr(0, slash), bottom = text.substr(slash + 1);
        num = sorvane::numtext::parseDouble(top.c_str(), &end);
        if (end == top.c_str() || *end != '\0')
            return false;
        den = sorvane::numtext::parseDouble(bottom.c_str(), &end);
        return end != bottom.c_str() && *end == '\0' && std::isfinite(num) && std::isfinite(den) && num > 0 &&
               den > 0;
    }
    double v = sorvane::numtext::parseDouble(text.c_str(), &end);
    if (end == text.c_str())
        return false;
    // "700c" becomes 2^(700/1200), about 1.4983, over 1. Reading end[1] stays in bounds because
    // *end is 'c', so at worst it is the terminator.
    if (*end == 'c' && end[1] == '\0')
        v = std::exp2(v / 1200.0);
    else if (*end != '\0')
        return false;
    num = v;
    den = 1.0;
    // Tested after the cents conversion: "-1200c" passes as 0.5, while a decimal "-2" or "0"
    // fails.
    return std::isfinite(v) && v > 0;
}

std::string intervalLine(const Ratio& r) {
    std::string line;
    // The bounds keep both casts within unsigned 64 bits; a ratio outside them prints its cents
    // alone. 3/2 prints as "3/2 701.955001".
    if (r.isIntegral() && r.num >= 0 && r.den > 0 && r.num < kTwoPow64 && r.den < kTwoPow64) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%llu/%llu ", static_cast<unsigned long long>(r.num),
                      static_cast<unsigned long long>(r.den));
        line = buffer;
    }
    return line + sorvane::numtext::formatFixed(1200.0 * std::log2(r.value()), 6);
}

// Writes entries straight to stdout as they are added, so there is nothing for clear to discard.
struct PrintingMenu : CreatorMenuSink {
    void clear() override {}
    void addItem(const std::string& text) override { std::printf("%s\n", text.c_str()); }
};

int generate(const std::vector<std::string>& argsIn) {
    std::vector<std::string> args = argsIn;
    bool menu = false;
    if (!args.empty() && args[0] == "--menu") {
        menu = true;
        args.erase(args.begin());
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: sorvane-probe generate [--menu] CREATOR [NAME=VALUE ...]\n");
        return 2;
    }
    // The scale needs the creators' address and the creators need the active scale. Capturing this
    // pointer by reference breaks the circle: it is null until the scale exists, then set below.
    Scale* active = nullptr;
    ScaleCreators creators([&active] { return active; });
    static const auto converter = std::make_shared<const LIMConvert>();
    Scale scale(nullptr, [] { return converter; }, &creators);
    active = &scale;
    // Held until return, and released before the scale is destroyed because it is declared later.
    std::lock_guard<Scale> lock(scale);

    const int c = findCreator(creators, args[0]);
    if (c < 0) {
        std::fprintf(stderr, "generate: unknown creator %s; one of:", args[0].c_str());
        for (int i = 0; i < creators.creatorCount(); ++i)
            std::fprintf(stderr, " %d \"%s\"", i, creators.getCreatorName(i).c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    scale.setScaleCreatorIndex(c);
    // Arguments take effect in the order given. A bad one ends the run with 2 before any interval
    // is printed.
    for (size_t a = 1; a < args.size(); ++a) {
        const size_t eq = args[a].find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "generate: expected NAME=VALUE, got %s\n", args[a].c_str());
            return 2;
        }
        const std::string name = args[a].substr(0, eq), value = args[a].substr(eq + 1);
        // The period belongs to the scale, not to a creator, so it is caught before the parameter
        // lookup.
        if (normalised(name) == "PERIOD") {
            double num, den;
            if (!parseRatio(value, num, den)) {
                std::fprintf(stderr, "generate: PERIOD needs a ratio, got %s\n", value.c_str());
                return 2;
            }
            scale.setPeriodRatio(num, den, true);
            continue;
        }
        const int p = findParam(creators, c, name);
        if (p < 0) {
            std::fprintf(stderr, "generate: %s has no parameter %s\n", creators.getCreatorName(c).c_str(),
                         name.c_str());
            return 2;
        }
        const CreatorParam param = creators.param(c, p);
        if (creators.tableEntry(param.group, param.indexInGroup).kind == kCreatorParamRatio) {
            double num, den;
            if (!parseRatio(value, num, den)) {
                std::fprintf(stderr, "generate: %s needs a ratio (a/b, a decimal or cents with 'c'), got %s\n",
                             name.c_str(), value.c_str());
                return 2;
            }
            creators.setParam(scale, c, p, num, den);
        } else {
            const char* end = nullptr;
            // Only checks that the value starts with a number; the result is dropped and
            // parseValueText converts the full text.
            sorvane::numtext::parseDouble(value.c_str(), &end);
            if (end == value.c_str()) {
                std::fprintf(stderr, "generate: %s needs a number, got %s\n", name.c_str(), value.c_str());
                return 2;
            }
            creators.setParam(scale, c, p, creators.parseValueText(c, p, value.c_str()));
        }
    }
    scale.beginScaleCreator(nullptr);
    if (menu) {
        PrintingMenu sink;
        // Menu mode still needs a valid CREATOR and applies its arguments, but the menu built is
        // the MOS creator's whichever one was named.
        creators.buildParamMenu(kCreatorRank2MOS, Rank2MOSScaleCreator::kSteps, &sink);
        return 0;
    }
    // Stops before the last step, since the period is printed in its place: a size of 12 gives
    // steps 0 to 10, then the period.
    for (int i = 0; i + 1 < scale.getSize(); ++i)
        std::printf("%s\n", intervalLine(Ratio(scale.stepNum(i), scale.stepDen(i))).c_str());
    std::printf("%s\n", intervalLine(scale.scaleDef.period).c_str());
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("generate", "[--menu] CREATOR [NAME=VALUE ...]", generate);
