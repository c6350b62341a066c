/*
 * Reads a scale and a keyboard mapping, line by line from a CStringParser, into the object's
 * arrays and fields. readScl stores the pitches as ratios and sets noteCount; readKbm sizes a
 * linear mapping by that count, so the scale has to be read first. Failures return the result of
 * m_err.setError, which is false once a text is held. Values stored before a failure stay in
 * place, so the fields are complete only after a true result.
 */
#include "libTun/CSCL_Import.h"

#include "libTun/TunText.h"

#include <algorithm>
#include <cmath>

namespace TUN {

namespace {
bool isComment(const std::string& s) { return !s.empty() && s[0] == '!'; }

// Clamps while the value is still a long long, so 5000000000 becomes hi instead of being cut down
// to an unrelated int.
int clampInt(long long v, int lo, int hi) { return (int)std::clamp<long long>(v, lo, hi); }
} // namespace

CSCL_Import::CSCL_Import()
{
    // Entry 0 is the implied 1/1. It is not part of noteCount; pitches read from a file start at
    // index 1.
    numerators[0] = 1;
    denominators[0] = 1;
    inCents[0] = false;
    centsValues[0] = 0;
    for (int k = 1; k <= noteCount; ++k) {
        numerators[k] = 0;
        denominators[k] = 0;
        inCents[k] = false;
        centsValues[k] = 0;
    }
    setDefaultMapping();
}

void CSCL_Import::setDefaultMapping()
{
    mappingName = "MIDI (Default)";
    mapSize = 12;
    firstNote = 0;
    lastNote = 127;
    middleNote = 60;
    referenceNote = 60;
    referenceFrequency = 261.6255653005986; // 440 * 2^-0.75
    octaveDegree = 12;
    fileMapSize = 12;
    fileOctaveDegree = 12;
    for (int k = 0; k < 128; ++k)
        mapping[k] = k;
}

// Moves through three stages: description, note count, pitches. A noteCount of -1 means the count
// has not been read yet, and it stays so if reading fails before that line.
bool CSCL_Import::readScl(CStringParser& parser)
{
    scaleName = "Equal tempered (Default)";
    noteCount = -1;
    int pitches = 0;
    bool haveDescription = false;
    for (;;) {
        // False means either the end of the text or the size limit, so tooLarge() is asked before
        // the end is judged.
        if (!parser.readLine(line)) {
            line = parser.lineCounter();
            if (parser.tooLarge())
                return m_err.setError(CStringParser::kTooLargeText);
            if (haveDescription && noteCount >= 0) {
                // The one successful exit: the text has to be read to its end so that surplus
                // pitch lines are noticed.
                if (pitches >= noteCount)
                    return true;
                return m_err.setError("Less tuning entries found than expected.", line);
            }
            return m_err.setError("No data in file.", line);
        }
        const std::string& s = parser.line();
        if (isComment(s))
            continue;
        if (!haveDescription) {
            // The first line that is not a comment is the description, even
            // when it is blank or made of digits.
            haveDescription = true;
            if (!s.empty())
                scaleName = s;
            continue;
        }
        if (s.empty())
            continue;
        if (noteCount < 0) {
            long long n = 0;
            readLeadingInt(s, n);
            if (n < 1 || n > kMaxNotes)
                return m_err.setError("Scale size not allowed. Must be within [1;" + std::to_string(kMaxNotes) + "].",
                                      line);
            noteCount = (int)n;
            numerators[0] = 1;
            denominators[0] = 1;
            inCents[0] = false;
            continue;
        }
        // Counting first makes pitches the index to store at and keeps it within noteCount: with
        // 12 notes, a 13th pitch line fails here.
        if (++pitches > noteCount)
            return m_err.setError("End of file expected, but further data found.", line);

        // The first character that is neither a sign nor a digit picks the form: "701.955" stops
        // at the point and is cents, "3/2" stops at the slash and is a ratio, and "2" has no such
        // character and is the ratio 2/1.
        size_t firstOther = s.find_first_not_of("+-0123456789");
        double num = 0, den = 1;
        if (firstOther != std::string::npos && s[firstOther] == '.') {
            double cents = 0;
            if (readLeadingReal(s, cents, false) == 0)
                return m_err.setError("Pitch value is not a number.", line);
            // 1200 cents double the frequency, so 701.955 gives about 1.5 over a denominator of 1.
            // Negative cents are allowed, but the power can overflow to infinity or underflow to
            // 0, hence the checks on num.
            num = std::pow(2.0, cents / 1200.0);
            if (!std::isfinite(cents) || !std::isfinite(num) || num <= 0)
                return m_err.setError("Pitch value out of range.", line);
            inCents[pitches] = true;
            centsValues[pitches] = cents;
        } else {
            size_t used = readLeadingReal(s, num, false);
            if (used == 0)
                return m_err.setError("Pitch value is not a number.", line);
            // Spaces may stand before the slash, as in "3 /2". Any other text after the number is
            // ignored and the denominator stays 1.
            while (used < s.size() && isSpaceByte(s[used]))
                ++used;
            if (used < s.size() && s[used] == '/') {
                if (readLeadingReal(std::string_view(s).substr(used + 1), den, false) == 0)
                    return m_err.setError("Pitch value is not a number.", line);
                if (den == 0)
                    return m_err.setError("Division by zero.", line);
            }
            if (!std::isfinite(num) || !std::isfinite(den))
                return m_err.setError("Pitch value out of range.", line);
            if (num <= 0 || den < 0)
                return m_err.setError("Ratio must be above zero.", line);
            inCents[pitches] = false;
            centsValues[pitches] = 0;
        }
        numerators[pitches] = num;
        denominators[pitches] = den;
    }
}

// Takes seven header values in a fixed order, then the mapping entries, then checks that nothing
// but blanks and comments follows.
bool CSCL_Import::readKbm(CStringParser& parser)
{
    setDefaultMapping();
    // Without a scale, where noteCount is below 1, a linear mapping covers 128 degrees.
    int scaleNotes = noteCount >= 1 ? noteCount : 128;

    // Next line that is neither empty nor a comment; false at the end.
    auto nextDataLine = [&]() -> bool {
        while (parser.readLine(line)) {
            const std::string& s = parser.line();
            if (!s.empty() && !isComment(s))
                return true;
        }
        line = parser.lineCounter();
        return false;
    };

    long long header[7] = {};
    double frequency = 0;
    for (int k = 0; k < 7; ++k) {
        if (!nextDataLine())
            return parser.tooLarge() ? m_err.setError(CStringParser::kTooLargeText)
                                     : m_err.setError("Premature end of file.", line);
        // The sixth value is the frequency and may have a fraction; header[5] stays unused.
        if (k == 5)
            readLeadingReal(parser.line(), frequency);
        else
            readLeadingInt(parser.line(), header[k]);
    }
    // Values out of range are pulled to the nearest limit, not refused: a last note of 200 becomes
    // 127.
    mapSize = clampInt(header[0], 0, kMaxMapSize);
    firstNote = clampInt(header[1], 0, 127);
    lastNote = clampInt(header[2], 0, 127);
    middleNote = clampInt(header[3], 0, 127);
    referenceNote = clampInt(header[4], 0, 127);
    // std::clamp would pass NaN through, as its comparisons are false. As 0 it ends up at the
    // lower limit, 0.001.
    if (std::isnan(frequency))
        frequency = 0;
    referenceFrequency = std::clamp(frequency, 0.001, 100000.0);
    octaveDegree = clampInt(header[6], 0, kMaxNotes);
    // Keeps the values as read (after clamping), since a linear mapping replaces the working ones
    // below.
    fileMapSize = mapSize;
    fileOctaveDegree = octaveDegree;

    // A size of 0 asks for a linear mapping: with a 19-note scale, mapSize and octaveDegree both
    // become 19 and entry j is degree j.
    bool linear = mapSize == 0;
    if (linear) {
        mapSize = std::min(128, scaleNotes);
        octaveDegree = scaleNotes;
        for (int j = 0; j < mapSize; ++j)
            mapping[j] = j;
    }
    // Equal notes fail too. The test follows the clamping, so 130 and 140 both become 127 and are
    // refused.
    if (firstNote >= lastNote)
        return m_err.setError("Setting out of range. Last note exceeds First note.");

    if (!linear) {
        bool ended = false;
        for (int j = 0; j < mapSize; ++j) {
            // -1 marks a key without a degree. It stays for "x" and for entries missing at the
            // end: 7 lines for a size of 12 leave entries 7 to 11 at -1.
            mapping[j] = -1;
            if (!ended && !nextDataLine())
                ended = true;
            if (ended)
                continue;
            const std::string& s = parser.line();
            if (s[0] == 'x' || s[0] == 'X')
                continue;
            long long v = 0;
            if (readLeadingInt(s, v) == 0)
                return m_err.setError("Mapping entry is neither a number nor \"x\".", line);
            // A negative number becomes degree 0, so it cannot be mistaken for the -1 mark.
            mapping[j] = clampInt(v, 0, kMaxNotes);
        }
    }

    long n;
    while (parser.readLine(n)) {
        line = n;
        const std::string& s = parser.line();
        if (!s.empty() && !isComment(s))
            return m_err.setError("End of file expected, but additional data found.", line);
    }
    line = parser.lineCounter();
    // Also catches a size limit met among the mapping entries, where the loop above just stops
    // reading.
    if (parser.tooLarge())
        return m_err.setError(CStringParser::kTooLargeText);
    return true;
}

} // namespace TUN
