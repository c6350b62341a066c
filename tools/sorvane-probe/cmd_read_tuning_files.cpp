// read-scl, read-kbm, read-tun: read one tuning file and print what was read,
// or the reader's message on stderr (exit 1).
#include "tools/sorvane-probe/ProbeCommands.h"

#include "libTun/CSCL_Import.h"
#include "libTun/CSingleScale.h"
#include "libTun/CStringParser.h"
#include "libTun/TunText.h"

#include <cmath>
#include <cstdio>

namespace {

// Each of the three commands requires exactly one argument, opens it with a CStringParser, checks
// that it is open, passes it to a reader object and prints the fields that the reader filled.
// usageError and fail write to stderr and return the exit codes 2 and 1, so a command can return
// their result directly. Standard output is written only after a successful read.
int usageError(const char* cmd)
{
    std::fprintf(stderr, "usage: sorvane-probe %s FILE\n", cmd);
    return 2;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// Fixed notation with 15 significant digits.
std::string frequencyText(double f)
{
    // Counts the digits before the decimal point, to be taken off the 15: for 440, log10 is about
    // 2.64, so there are 3 and 12 decimals remain. Values below 1 count as one digit and get 14
    // decimals, which also keeps zero away from log10.
    int intDigits = f >= 1 ? (int)std::floor(std::log10(f)) + 1 : 1;
    return TUN::fixedText(f, std::max(1, 15 - intDigits));
}

int readScl(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return usageError("read-scl");
    TUN::CStringParser parser(args[0]);
    TUN::CSCL_Import scl;
    if (!parser.isOpen())
        return fail("Error opening the file.");
    if (!scl.readScl(parser))
        return fail(scl.errorText());
    std::printf("description %s\n", scl.scaleName.c_str());
    std::printf("notes %d\n", scl.noteCount);
    // Pitches are numbered from 1 up to and including noteCount; index 0 is not listed.
    for (int k = 1; k <= scl.noteCount; ++k) {
        // inCents decides per note which arrays are meaningful: centsValues, or numerators
        // together with denominators.
        if (scl.inCents[k])
            std::printf("%d %s cents\n", k, TUN::shortText(scl.centsValues[k]).c_str());
        else
            std::printf("%d %s/%s\n", k, TUN::shortText(scl.numerators[k]).c_str(),
                        TUN::shortText(scl.denominators[k]).c_str());
    }
    return 0;
}

int readKbm(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return usageError("read-kbm");
    TUN::CStringParser parser(args[0]);
    TUN::CSCL_Import kbm;
    if (!parser.isOpen())
        return fail("Error opening the file.");
    if (!kbm.readKbm(parser))
        return fail(kbm.errorText());
    // The header as the file gives it; a map size of 0 (linear) lists no entries.
    std::printf("map size %d\n", kbm.fileMapSize);
    std::printf("first note %d\n", kbm.firstNote);
    std::printf("last note %d\n", kbm.lastNote);
    std::printf("middle note %d\n", kbm.middleNote);
    std::printf("reference note %d\n", kbm.referenceNote);
    std::printf("reference frequency %s\n", TUN::shortText(kbm.referenceFrequency).c_str());
    std::printf("octave degree %d\n", kbm.fileOctaveDegree);
    for (int j = 0; j < kbm.fileMapSize; ++j) {
        // A negative entry marks an unmapped key and is printed as x, so it can't be taken for a
        // scale degree.
        if (kbm.mapping[j] < 0)
            std::printf("entry %d x\n", j);
        else
            std::printf("entry %d %d\n", j, kbm.mapping[j]);
    }
    return 0;
}

int readTun(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return usageError("read-tun");
    TUN::CStringParser parser(args[0]);
    TUN::CSingleScale tun;
    if (!parser.isOpen())
        return fail("Error opening the file.");
    // Unlike the other two readers, this one returns a number, and zero counts as failure just as
    // negative values do.
    if (tun.read(parser) <= 0)
        return fail(tun.errorText());
    // The table is indexed by note, not by key: mappedNote turns the key into a note first, so the
    // printed lines follow the keyboard mapping of the file.
    for (int key = 0; key < 128; ++key)
        std::printf("%d %s\n", key, frequencyText(tun.frequencies[tun.mappedNote(key)]).c_str());
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("read-scl", "FILE  (Scala scale: note count and pitches)", readScl);
SORVANE_PROBE_COMMAND("read-kbm", "FILE  (Scala keyboard map: header and entries, x unmapped)", readKbm);
SORVANE_PROBE_COMMAND("read-tun", "FILE  (AnaMark tuning: KEY FREQ for keys 0..127)", readTun);
