// Writes sample .tun files and, beside each, the 128 key frequencies the
// writer started from ("KEY FREQ" lines), for the independent reader test.
#include "libTun/CSingleScale.h"
#include "libTun/CStringParser.h"
#include "libTun/TunText.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

using namespace TUN;

namespace {
bool save(const CSingleScale& s, const std::string& dir, const std::string& name)
{
    std::ofstream tun(dir + "/" + name + ".tun", std::ios::binary | std::ios::trunc);
    if (!tun || !s.write(tun))
        return false;
    std::ofstream expect(dir + "/" + name + ".expect", std::ios::binary | std::ios::trunc);
    // Goes through mappedNote(), so the expected value belongs to the key pressed, not to the
    // table entry with that number.
    for (int k = 0; k < 128; ++k)
        expect << k << " " << fixedText(s.frequencies[s.mappedNote(k)], 12) << "\n";
    return (bool)expect;
}

bool apply(CSingleScale& s, int start, const char* text)
{
    TunFormula f(start);
    // A formula that fails to parse is never applied.
    return f.parse(text) && s.applyFormula(f);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: tun_write_samples DIR\n");
        return 0;
    }
    if (argc != 2 || !std::strncmp(argv[1], "--", 2)) {
        std::fprintf(stderr, "usage: tun_write_samples DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = true;

    CSingleScale et;
    // &= does not short-circuit, so the later samples are still written after a failure; the exit
    // code then becomes 1.
    ok &= save(et, dir, "et12");

    CSingleScale just;
    const char* steps[] = {"#=60 *16 /15", "#=60 *9 /8", "#=60 *6 /5", "#=60 *5 /4", "#=60 *4 /3", "#=60 *45 /32",
                           "#=60 *3 /2", "#=60 *8 /5", "#=60 *5 /3", "#=60 *9 /5", "#=60 *15 /8", "#=60 *2"};
    for (int k = 0; k < 12; ++k)
        ok &= apply(just, 61 + k, steps[k]);
    // Needs notes 61 to 72 from the loop above: 73 is 61 doubled, and so on up to 127. The next
    // line fills 59 down to 0 in the same way, starting with half of 71.
    ok &= apply(just, 73, "#>-12 *2 ~999");
    ok &= apply(just, 59, "#>12 /2 ~-999");
    // Shifts the whole table so that note 69 is 440. Note 10 is changed afterwards, otherwise its
    // offset would be scaled too.
    ok &= apply(just, 69, "!440");
    ok &= apply(just, 10, "%-3.25 +1.5");
    just.loopSize = 12;
    std::swap(just.keyboardMapping[0], just.keyboardMapping[1]);
    just.name = "Just \"5-limit\"";
    ok &= save(just, dir, "just");

    CSingleScale old;
    CStringParser p(CStringParser::FromBytes{}, "[Tuning]\nNote 0 = 2450\nNote 1 = 2500\nNote 69 = 6890\n");
    ok &= old.read(p) == 1;
    ok &= save(old, dir, "quantized");

    CSingleScale eq;
    eq.initEqual(60, 250);
    // 400 cents less 13.686 is a pure 5/4, so note 64 becomes about 312.5 Hz over 250.
    ok &= apply(eq, 64, "%-13.6862861351652");
    ok &= save(eq, dir, "initequal");

    return ok ? 0 : 1;
}
