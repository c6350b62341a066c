// Scale exporters: Scala .scl and .kbm (line feeds) and AnaMark .tun (CR LF).
#include "Scale.h"

#include "CSingleScale.h"
#include "TunText.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openForWriting(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return nullptr;
    return File(std::fopen(path.c_str(), "wb"));
}

void put(std::FILE* f, const std::string& s) { std::fwrite(s.data(), 1, s.size(), f); }

// One line of text: line breaks and other control bytes become blanks.
std::string oneLine(std::string s)
{
    for (char& c : s)
        if ((unsigned char)c < 32 || c == 127)
            c = ' ';
    return s;
}

std::string fileNameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return oneLine(slash == std::string::npos ? path : path.substr(slash + 1));
}

bool printableAsIntegers(double num, double den)
{
    auto exact = [](double x) { return std::isfinite(x) && x == std::floor(x) && std::fabs(x) < 9.2e18; };
    return exact(num) && exact(den);
}

// " 3/2" for whole ratios, else cents with five decimals.
std::string sclStepLine(double num, double den)
{
    if ((den == 1 && num != std::floor(num)) || !printableAsIntegers(num, den) || den <= 0 || num <= 0) {
        double cents = 1200.0 * std::log2(num / den);
        return " " + TUN::fixedText(cents, 5) + "\n";
    }
    return " " + TUN::intToText((long long)num) + "/" + TUN::intToText((long long)den) + "\n";
}

// Six decimals at least, and every digit the value needs to read back unchanged.
std::string frequencyText(double hz)
{
    std::string shortest = TUN::shortText(hz);
    size_t point = shortest.find('.');
    size_t decimals = point == std::string::npos ? 0 : shortest.size() - point - 1;
    return decimals < 6 ? TUN::fixedText(hz, 6) : shortest;
}

Ratio stepPair(const ScaleDefinition& def, int s)
{
    if (s == def.octsize)
        return def.period;
    if (s >= 1 && s < def.octsize && s - 1 < (int)def.steps.size())
        return Ratio(def.steps[s - 1].num, def.steps[s - 1].den);
    return Ratio(1, 1);
}

} // namespace

void Scale::writeSclFile(const std::string& path) const
{
    File f = openForWriting(path);
    if (!f)
        return;
    const ScaleDefinition& def = scaleDef;
    std::string description = oneLine(def.description);
    put(f.get(), "! " + fileNameOf(path) + "\n!\n" + (description.empty() ? "-" : description) + "\n!\n " +
                     TUN::intToText(def.octsize) + "\n!\n");
    for (int s = 1; s < def.octsize; ++s) {
        Ratio r = stepPair(def, s);
        put(f.get(), sclStepLine(r.num, r.den));
    }
    put(f.get(), sclStepLine(def.period.num, def.period.den));
}

void Scale::writeKbmFile(const std::string& path) const
{
    File f = openForWriting(path);
    if (!f)
        return;
    const ScaleDefinition& def = scaleDef;
    std::string text = "! " + fileNameOf(path) + "\n!\n! Size of map:\n" + TUN::intToText(def.mapsize) +
                       "\n! First MIDI note number to retune:\n0\n! Last MIDI note number to retune:\n127\n"
                       "! Middle note where the first entry in the mapping is mapped to:\n" +
                       TUN::intToText(def.tonickey) + "\n! Reference note for which frequency is given:\n" +
                       TUN::intToText(def.refkey) + "\n! Frequency to tune the above note to:\n" +
                       frequencyText(def.reffreq) + "\n! Scale degree to consider as formal octave:\n" +
                       TUN::intToText(def.octsize) + "\n! Mapping:\n";
    for (int j = 0; j < def.mapsize && j < kNumKeys; ++j)
        text += def.mapping[(size_t)j] < 0 ? std::string("x\n") : TUN::intToText(def.mapping[(size_t)j]) + "\n";
    put(f.get(), text);
}

void Scale::writeEmptyKbmFile(const std::string& path) const
{
    File f = openForWriting(path);
    if (!f)
        return;
    const ScaleDefinition& def = scaleDef;
    put(f.get(), "! " + fileNameOf(path) +
                     "\n!\n! Size of map:\n0\n! First MIDI note number to retune:\n0\n! Last MIDI note number to "
                     "retune:\n127\n! Middle note where the first entry in the mapping is mapped to:\n" +
                     TUN::intToText(def.tonickey) + "\n! Reference note for which frequency is given:\n" +
                     TUN::intToText(def.refkey) + "\n! Frequency to tune the above note to:\n" +
                     frequencyText(def.reffreq) +
                     "\n! Scale degree to consider as formal octave:\n0\n! Mapping:\n");
}

void Scale::writeTunFile(const std::string& path) const
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return;
    TUN::CSingleScale tun;
    scaleDef.toTun(tun);
    std::ofstream out(path, std::ios::binary | std::ios::trunc); // the writer puts CR LF itself
    if (!out)
        return;
    tun.write(out);
}
