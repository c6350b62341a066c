// Tuning messages of the MIDI client: mts FILE [options] builds them from 128
// frequencies, mts-read HEX... reads messages back into a 128-key tuning, and
// mts-batch answers either, one request a line, in one process.
#include "tools/sorvane-probe/ProbeCommands.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi-client/engine/DumpMessages.h"
#include "midi-client/engine/Fb01NoteMessage.h"
#include "midi-client/engine/LibraryClient.h"
#include "midi-client/engine/TuningSysex.h"
#include "midi-client/engine/TuningValues.h"
#include "midi-client/engine/WaldorfMessages.h"

using namespace midiclient;

namespace {

// Both directions pass through here. runMts turns options and a frequency file into a
// TuningMessageInput, has the engine's builders fill a list of messages, and prints each as one
// line of hex. runMtsRead parses hex back to bytes and feeds them to one client, whose localHz
// table it then prints. runMtsBatch splits request lines and calls those same two functions, so
// they report bad input by throwing and wrong usage by returning 2, and they keep nothing between
// calls.
const char* kMtsUsage =
    "FILE --kind bulk|single|bulk+single|scale-oct|scale-oct-ext|waldorf|waldorf-key|fb01\n"
    "        [--device 1..128] [--bank 0..128] [--program 0..127] [--realtime 0|1] [--bytes 1|2]\n"
    "        [--limit 1..127] [--checksum calc|7f] [--chan-lo 0..16] [--chan-hi 0..15] [--model wave|mw1]\n"
    "        [--name TEXT] [--tet] [--mask KEYS] [--key K] [--channel C] [--velocity V] [--syx OUT]\n"
    "        (FILE: 128 frequencies in Hz, one a line, '-' for standard input; KEYS: 3,9,60-71;\n"
    "         --syx writes the dump of the kind's sysex mode, or the Waldorf dump, as a .syx file)";

// The whole text has to be the number: from_chars takes no leading blank or plus sign, and the
// pointer test refuses anything left over, so "-3" passes while " 3", "+3", "3x" and an empty text
// throw. A value too large for int throws as well. Ranges are left to the caller.
int toInt(const std::string& option, const std::string& text) {
    int v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size())
        throw std::runtime_error("option " + option + ": not a whole number: '" + text + "'");
    return v;
}

std::vector<double> readFrequencies(const std::string& path) {
    std::ifstream file;
    std::istream* in = &std::cin;
    // The stream object lives in this function and the pointer selects it or standard input, so
    // the loop below is the same for both.
    if (path != "-") {
        file.open(path);
        if (!file) throw std::runtime_error("cannot open '" + path + "'");
        in = &file;
    }
    std::vector<double> hz;
    std::string line;
    int lineNo = 0;
    while (std::getline(*in, line)) {
        // Blank lines are counted although they are skipped, so the number in an error message
        // matches the line in the file.
        ++lineNo;
        // Trimming the carriage return lets files with CRLF line ends pass the strict end-of-text
        // test below.
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        const size_t last = line.find_last_not_of(" \t\r");
        const std::string t = line.substr(first, last - first + 1);
        double v = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec != std::errc() || ptr != t.data() + t.size())
            throw std::runtime_error("line " + std::to_string(lineNo) + ": not a number: '" + t + "'");
        hz.push_back(v);
    }
    if (hz.size() != 128)
        throw std::runtime_error("expected 128 frequencies, found " + std::to_string(hz.size()));
    return hz;
}

// Keys are only ever set, not cleared, so repeated --mask options add up and duplicates do no
// harm. "3,9,60-71" marks 14 keys: two single ones and twelve from the range. Empty items between
// commas are ignored.
void parseKeyList(const std::string& text, uint8_t mask[128]) {
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        // The search starts at the second character so that a leading minus counts as a sign: "-5"
        // becomes the number -5 and fails the range test. For "60-71" the dash is at index 2,
        // giving 60 and 71; without a dash, substr takes the whole item and hi equals lo.
        const size_t dash = item.find('-', 1);
        const int lo = toInt("--mask", item.substr(0, dash));
        const int hi = dash == std::string::npos ? lo : toInt("--mask", item.substr(dash + 1));
        if (lo < 0 || hi > 127 || lo > hi) throw std::runtime_error("--mask: keys are 0..127: '" + item + "'");
        for (int k = lo; k <= hi; ++k) mask[k] = 1;
    }
}

void printHex(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) std::printf(i ? " %02X" : "%02X", bytes[i]);
    std::printf("\n");
}

int runMts(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: sorvane-probe mts %s\n", kMtsUsage);
        return 2;
    }
    std::string kind, name, syxPath;
    SysexSettings s;
    bool tet12 = false;
    bool useMask = false;
    uint8_t mask[128] = {};
    // An onlyKey of -1 means that no single key was chosen. The option masks its number with 127,
    // so 128 becomes key 0 and a given key can't be mistaken for this marker.
    int onlyKey = -1, channel = 0, velocity = 100;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& o = args[i];
        if (o == "--tet") {
            tet12 = true;
            continue;
        }
        // Apart from --tet, handled above, an option takes the next argument as its value whatever
        // it looks like. The test precedes the name lookup, so an unknown option in last place is
        // reported as lacking a value.
        if (i + 1 >= args.size()) throw std::runtime_error("option " + o + " needs a value");
        const std::string& v = args[++i];
        if (o == "--kind") kind = v;
        else if (o == "--device") s.deviceId1 = toInt(o, v);
        else if (o == "--bank") s.bankNum = toInt(o, v);
        else if (o == "--program") s.progNum = toInt(o, v);
        else if (o == "--realtime") s.realTime = toInt(o, v) != 0;
        else if (o == "--bytes") s.twoByteScaleOct = toInt(o, v) == 2;
        else if (o == "--limit") s.singleLimit = toInt(o, v);
        else if (o == "--checksum") s.fixedChecksum = v == "7f" || v == "7F" || v == "7Fh";
        else if (o == "--chan-lo") s.chanLo = toInt(o, v);
        else if (o == "--chan-hi") s.chanHi = toInt(o, v);
        else if (o == "--model") s.waldorfModel = v == "mw1" || v == "1" ? 1 : 0;
        else if (o == "--name") name = v;
        else if (o == "--mask") {
            useMask = true;
            parseKeyList(v, mask);
        } else if (o == "--key") onlyKey = toInt(o, v) & 127;
        else if (o == "--channel") channel = toInt(o, v);
        else if (o == "--velocity") velocity = toInt(o, v);
        else if (o == "--syx") syxPath = v;
        else throw std::runtime_error("unknown option " + o);
    }
    // Reading waits until the options have been parsed, so a bad option fails before any standard
    // input is consumed.
    const std::vector<double> hz = readFrequencies(args[0]);
    // Reciprocals of the equal-tempered frequencies: multiplying a key's frequency by its entry
    // gives the ratio to 12-TET, which is 1 for an unchanged key.
    double inv[128];
    for (int k = 0; k < 128; ++k) inv[k] = 1.0 / twelveTetHz(k);
    // The input is given raw pointers into hz, inv and name, so these must stay alive and
    // unresized until the last builder has run.
    TuningMessageInput in{hz.data(), inv, name.c_str(), s};

    std::vector<SysexMessage> messages;
    bool exportable = true;
    if (kind == "bulk" || kind == "single" || kind == "bulk+single" || kind == "scale-oct" || kind == "scale-oct-ext") {
        in.settings.sysexMode = kind == "bulk"          ? kSysexModeBulk
                                : kind == "single"      ? kSysexModeSingle
                                : kind == "bulk+single" ? kSysexModeBulkSingle
                                : kind == "scale-oct"   ? kSysexModeScaleOct
                                                        : kSysexModeScaleOctExt;
        // The mask takes effect here and in the per-key kinds further down; the other kinds build
        // their dump whole.
        if (useMask && kind == "single") {
            uint8_t buffer[kTuningSysexMaxBytes];
            // start is both input and output: the builder gets the key to begin at and moves it
            // on, so successive calls walk through the 128 keys. A call that returns 0 adds no
            // message, yet the walk goes on as long as start has moved.
            for (int32_t start = 0; start < 128;) {
                const int32_t before = start;
                if (size_t n = buildTuningSysex(in, kTuningSingleNote, buffer, sizeof buffer, &start, mask, tet12))
                    messages.emplace_back(buffer, buffer + n);
                // Without progress the same call would repeat for ever, so the loop ends.
                if (start <= before) break;
            }
            exportable = false;
        } else {
            messages = buildMtsDumpMessages(in, tet12);
        }
    } else if (kind == "waldorf") {
        messages = buildWaldorfDumpMessages(in, tet12);
    } else if (kind == "waldorf-key" || kind == "fb01") {
        exportable = false;
        // With no --key this runs over 0..127; with --key 60 both bounds are 60 and one key is
        // handled. A mask still applies to that one key.
        for (int k = onlyKey < 0 ? 0 : onlyKey; k <= (onlyKey < 0 ? 127 : onlyKey); ++k) {
            if (useMask && !mask[k]) continue;
            if (kind == "fb01") {
                // The file's value passes through usableHz before any arithmetic. With --tet the
                // offset is 0 and the frequency is the equal-tempered one, so the file's tuning
                // has no influence on the message.
                const double f = usableHz(hz[k], k);
                const Fb01Note note = fb01NoteFor(k, tet12 ? 0.0 : offsetFrom12Tet(f, inv[k]), tet12 ? twelveTetHz(k) : f);
                uint8_t b[kFb01NoteBytes];
                // The key sent is note.key rather than k, because the key and the fraction of an
                // Fb01Note belong together.
                buildFb01NoteMessage(b, channel, note.key, velocity, note.fraction);
                messages.emplace_back(b, b + kFb01NoteBytes);
                continue;
            }
            // A key can yield up to two messages, one for each part; a part for which the builder
            // returns 0 is left out.
            for (int part = 0; part < 2; ++part) {
                uint8_t b[kWaldorfKeyBytes];
                if (size_t n = buildWaldorfKeyMessage(in, b, sizeof b, k, part)) messages.emplace_back(b, b + n);
            }
        }
    } else {
        // A missing --kind ends up here too, with an empty name in the message. This happens after
        // the frequencies were read, so an error in the file is reported first.
        throw std::runtime_error("--kind: unknown kind '" + kind + "'");
    }
    for (const auto& m : messages) printHex(m.data(), m.size());
    if (!syxPath.empty()) {
        // The hex lines have already been printed at this point, so a refused export still leaves
        // its messages on standard output.
        if (!exportable) throw std::runtime_error("--syx: only whole dumps are exported (not with --mask, waldorf-key, fb01)");
        const std::vector<uint8_t> bytes = concatenateMessages(messages);
        std::ofstream out(syxPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The explicit flush pushes buffered bytes out while the result can still be tested; the
        // destructor would drop a write error silently.
        if (!out.flush()) throw std::runtime_error("cannot write '" + syxPath + "'");
    }
    return 0;
}

std::vector<uint8_t> parseHex(const std::string& text) {
    std::vector<uint8_t> bytes;
    // high holds the first digit of a byte, or -1 when none is waiting. For "F0" it becomes 15,
    // then 15 << 4 | 0 gives 240. Separators leave it alone, so "F 0" is the same byte.
    int high = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == ',' || c == '\t' || c == '\n') continue;
        else throw std::runtime_error(std::string("not a hexadecimal digit: '") + c + "'");
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // A digit still waiting at the end means an incomplete byte, which is refused rather than
    // padded.
    if (high >= 0) throw std::runtime_error("odd number of hexadecimal digits");
    return bytes;
}

int runMtsRead(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: sorvane-probe mts-read HEX...\n");
        return 2;
    }
    LibraryBinding unbound; // a local tuning only: no library, no registration
    LibraryClient* client = makeLibraryClient(unbound);
    // Results are joined with |=, which doesn't short-circuit, so arguments after a recognised
    // message are still parsed. They all go to the same client in order and build up one tuning.
    bool any = false;
    try {
        for (const std::string& a : args) {
            const std::vector<uint8_t> bytes = parseHex(a);
            any |= clientParseTuningMessage(client, bytes.data(), bytes.size());
        }
    } catch (...) {
        // The client is a plain pointer, and parseHex throws on bad digits, so it has to be freed
        // here as well as on the normal path.
        freeLibraryClient(client);
        throw;
    }
    // Finding no message is only a notice on stderr: the 128 lines still follow and the result is
    // 0.
    if (!any) std::fprintf(stderr, "sorvane-probe mts-read: no tuning message\n");
    for (int k = 0; k < 128; ++k) std::printf("%d %.15g\n", k, client->localHz[k]);
    freeLibraryClient(client);
    return 0;
}

// Each line of standard input is a command ("mts" or "mts-read") and its
// arguments, separated by tabs; each answer ends with "== end" or
// "== error: TEXT" and is flushed, so a script can keep one process busy.
int runMtsBatch(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: sorvane-probe mts-batch (requests on standard input)\n");
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        // Each pass stores the text before a tab, and the rest of the line is added afterwards, so
        // fields has at least one entry even for an empty line and front() is valid. Two tabs in a
        // row give an empty argument.
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        const std::string command = fields.front();
        // runMts expects FILE at index 0, so the command name has to go.
        fields.erase(fields.begin());
        try {
            int rc = 2;
            // Standard input carries the requests themselves; reading frequencies from it would
            // swallow the lines that follow.
            if (command == "mts" && !fields.empty() && fields.front() == "-")
                throw std::runtime_error("frequencies from standard input are not read in a batch");
            if (command == "mts") rc = runMts(fields);
            else if (command == "mts-read") rc = runMtsRead(fields);
            else throw std::runtime_error("unknown request '" + command + "'");
            // A result of 2 means that the arguments were missing and the usage text went to
            // stderr. The script still gets a closing line, so it doesn't wait for an answer.
            std::printf(rc == 0 ? "== end\n" : "== error: usage\n");
        } catch (const std::exception& e) {
            std::printf("== error: %s\n", e.what());
        }
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("mts", kMtsUsage, runMts);
SORVANE_PROBE_COMMAND("mts-batch", "(one request a line on standard input: mts|mts-read and its arguments, tab-separated)", runMtsBatch);
SORVANE_PROBE_COMMAND("mts-read", "HEX... (each argument one or more messages; prints KEY FREQ lines)", runMtsRead);
