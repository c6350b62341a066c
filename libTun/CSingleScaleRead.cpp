// AnaMark .tun reader: versions 0 ([Tuning]), 1 ([Exact Tuning]) and 2
// ([Functional Tuning]) in one grammar; the most precise section wins.
#include "libTun/CSingleScale.h"

#include "libTun/TunText.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace TUN {

namespace {
const char* kFormulaError = "Formula syntax error or parameter refers to invalid note index!";

int sectionIndex(const std::string& header)
{
    // Cuts off the brackets; the caller has checked that the header has both of them.
    std::string name = header.substr(1, header.size() - 2);
    trim(name);
    toLower(name);
    const auto& names = sectionNames();
    for (int i = 1; i < kSectionCount; ++i)
        if (name == lowerCopy(names[i]))
            return i;
    // An unknown header is no error: read() skips the lines below it.
    return kSecNone;
}

bool sectionAllowed(int section, int version)
{
    // [Scale Begin] never gets here, because read() handles it first. A dataset that opens with it
    // but gives no FormatVersion still has version 0, so its tuning sections are refused.
    switch (section) {
    case kSecNone: return true;
    case kSecTuning:
    case kSecExactTuning: return version >= 100;
    case kSecDataSet: return false;
    default: return version >= 200;
    }
}
} // namespace

bool CSingleScale::readString(const std::string& value, std::string& dest)
{
    // The size test matters for a lone quote mark, which is both front and back.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return m_err.setError("Value type mismatch. String expected!", line);
    dest = unescape(std::string_view(value).substr(1, value.size() - 2));
    return true;
}

bool CSingleScale::readInteger(const std::string& value, int& dest)
{
    long long v = 0;
    // Parsed in 64 bits and then range-checked, so the cast below cannot change the value. On
    // failure dest keeps its old content.
    if (!parseWholeInt(value, v) || v < INT_MIN || v > INT_MAX)
        return m_err.setError("Value type mismatch. Integer expected!", line);
    dest = (int)v;
    return true;
}

bool CSingleScale::readReal(const std::string& value, double& dest)
{
    double v = 0;
    if (!parseWholeReal(value, v))
        return m_err.setError("Value type mismatch. Float expected!", line);
    dest = v;
    return true;
}

bool CSingleScale::readInitEqual(const std::string& value)
{
    if (value.size() < 2 || value.front() != '(' || value.back() != ')')
        return m_err.setError("Value type mismatch. Function parameter block expected!", line);
    // For "(69, 440.0)" this is "69, 440.0": the note ends at the comma, and after the frequency
    // nothing but white space may follow.
    std::string_view inner = std::string_view(value).substr(1, value.size() - 2);
    long long note = 0;
    size_t pos = readLeadingInt(inner, note);
    while (pos < inner.size() && isSpaceByte(inner[pos]))
        ++pos;
    if (pos >= inner.size() || inner[pos] != ',')
        return m_err.setError("Coma after parameter 1 missing!", line);
    ++pos;
    double freq = 0;
    pos += readLeadingReal(inner.substr(pos), freq); // no number: 0, nothing taken
    while (pos < inner.size() && isSpaceByte(inner[pos]))
        ++pos;
    if (pos != inner.size())
        return m_err.setError("No more data expected after parameter 2!", line);
    // The clamp makes the cast to int valid for any number in the file. initEqual() drops earlier
    // formulas, so an InitEqual line undoes the Note lines above it.
    initEqual((int)std::clamp<long long>(note, INT_MIN / 2, INT_MAX / 2), freq);
    // Catches a missing, zero or negative frequency, which initEqual() itself accepts.
    return checkTable(line);
}

int CSingleScale::read(CStringParser& parser)
{
    tuningKind = 0;
    m_err.clear();
    reset();
    // Cents from the two older sections are collected here and become frequencies after the loop.
    // Unlisted notes keep these defaults of 100 cents per step.
    int intCents[128];
    double realCents[128];
    for (int n = 0; n < 128; ++n) {
        intCents[n] = n * 100;
        realCents[n] = n * 100.0;
    }
    // Highest note listed in [Exact Tuning], or -1 for none; it sets the repeat period below.
    int highest = -1;
    double baseFreq = kMidiNote0Hz;
    bool dataset = false;
    int section = kSecNone;
    bool ended = false;

    while (!ended) {
        if (!parser.readLine(line))
            break;
        const std::string& s = parser.line();
        if (s.empty() || s[0] == ';')
            continue;

        if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
            int sec = sectionIndex(s);
            if (sec == kSecScaleBegin) {
                dataset = true;
                section = sec;
                continue;
            }
            // A first header other than [Scale Begin] means an older file. Version 100 admits just
            // [Tuning], [Exact Tuning] and unknown sections, so [Info] at this point is an error.
            if (!dataset) {
                format = "AnaMark-TUN";
                formatVersion = 100;
                formatSpecs = kFormatSpecsText;
            }
            if (!sectionAllowed(sec, formatVersion)) {
                m_err.setError("Section not version compliant.", line);
                return -1;
            }
            dataset = true;
            section = sec;
            if (sec == kSecScaleEnd) {
                // Reading stops right behind [Scale End], and the parser keeps its position there.
                ended = true;
                break;
            }
            if (sec == kSecTuning || sec == kSecExactTuning || sec == kSecFunctionalTuning) {
                // The enum values rise with precision. Once [Functional Tuning] has been seen, a
                // later [Exact Tuning] is skipped as if unknown; in the opposite order the later
                // section takes over.
                if (tuningKind > sec)
                    section = kSecNone;
                else
                    tuningKind = sec;
            }
            continue;
        }

        if (section == kSecNone || section == kSecEditorSpecifics)
            continue;

        std::string key, value;
        if (!splitKeyValue(s, key, value)) {
            m_err.setError("Syntax error", line);
            return -1;
        }
        int note = 0;
        // An unknown key gives 0, matches no branch below and is ignored with ok still true.
        int k = keyIndex(key, note);
        bool ok = true;
        switch (section) {
        case kSecScaleBegin:
            if (k == kKeyFormat) {
                ok = readString(value, format);
                if (ok && format != "AnaMark-TUN")
                    ok = m_err.setError("Format not supported.", line);
            } else if (k == kKeyFormatVersion) {
                ok = readInteger(value, formatVersion);
            } else if (k == kKeyFormatSpecs) {
                ok = readString(value, formatSpecs);
            }
            break;
        case kSecInfo: {
            std::string* field = nullptr;
            switch (k) {
            case kKeyName: field = &name; break;
            case kKeyID: field = &identifier; break;
            case kKeyFilename: field = &fileName; break;
            case kKeyAuthor: field = &author; break;
            case kKeyLocation: field = &location; break;
            case kKeyContact: field = &contact; break;
            case kKeyDate: field = &date; break;
            case kKeyEditor: field = &editor; break;
            case kKeyEditorSpecs: field = &editorSpecs; break;
            case kKeyDescription: field = &description; break;
            case kKeyHistory: field = &history; break;
            case kKeyGeography: field = &geography; break;
            case kKeyInstrument: field = &instrument; break;
            case kKeyComments: field = &comments; break;
            default: break;
            }
            if (field) {
                ok = readString(value, *field);
                if (ok && k == kKeyDate && !isDate(date))
                    ok = m_err.setError("Date format mismatch. YYYY-MM-DD expected!", line);
            } else if (k == kKeyKeyword) {
                std::string v;
                ok = readString(value, v);
                if (ok && !v.empty())
                    keywords.push_back(v);
            } else if (k == kKeyComposition) {
                std::string v;
                ok = readString(value, v);
                if (ok && !v.empty()) {
                    // Four bars separate the five fields, which may themselves be empty.
                    if (std::count(v.begin(), v.end(), '|') == 4)
                        compositions.push_back(v);
                    else
                        ok = m_err.setError(
                            "Composition format mismatch. \"Musician or Band|Album|Title|Year|Misc\" expected!", line);
                }
            }
            break;
        }
        case kSecTuning:
            if (k == kKeyNote)
                ok = readInteger(value, intCents[note]);
            break;
        case kSecExactTuning:
            if (k == kKeyNote) {
                ok = readReal(value, realCents[note]);
                highest = std::max(highest, note);
            } else if (k == kKeyBaseFreq) {
                ok = readReal(value, baseFreq);
            }
            break;
        case kSecFunctionalTuning:
            if (k == kKeyNote) {
                std::string text;
                ok = readString(value, text);
                if (ok) {
                    TunFormula f(note);
                    // Formulas take effect in file order, on top of the default tuning or the last
                    // InitEqual. The first one that fails ends the read.
                    if (!f.parse(text) || !applyFormula(f))
                        ok = m_err.setError(kFormulaError, line);
                }
            } else if (k == kKeyInitEqual) {
                ok = readInitEqual(value);
            }
            break;
        case kSecMapping:
            if (k == kKeyLoopSize)
                ok = readInteger(value, loopSize);
            else if (k == kKeyKeyboard)
                ok = readInteger(value, keyboardMapping[note]);
            // Any integer is stored, since mappedNote() clamps its result to 0..127.
            break;
        case kSecAssignment:
            if (k == kKeyMIDIChannels) {
                std::string text;
                ok = readString(value, text) && setChannelRanges(text);
            }
            break;
        default: break;
        }
        if (!ok)
            return -1;
    }

    // Tested before anything else, because the data read up to the size cap may be cut off in the
    // middle.
    if (parser.tooLarge()) {
        m_err.setError(CStringParser::kTooLargeText);
        return -1;
    }
    if (!ended) {
        line = parser.lineCounter();
        if (!dataset) {
            m_err.setError("No scale dataset found", line);
            return 0;
        }
        // Older versions simply end with the file, but version 200 needs [Scale End] as proof that
        // the dataset is complete.
        if (formatVersion >= 200) {
            m_err.setError("[Scale End] missing at file end or read error.", line);
            return -1;
        }
    }

    switch (tuningKind) {
    case kSecTuning: {
        // The older sections describe the frequency of each key directly, so a mapping on top
        // would shift the notes twice.
        resetKeyboardMapping();
        // Whole octaves in note 0 move into the base frequency. With 2500 cents q is 2, the base
        // is four times the standard one and note 0 keeps a remainder of 100 cents.
        int q = intCents[0] / 1200;
        // Must come before the formulas are added, because it clears the list. The table it fills
        // is replaced just below.
        initEqual(0, kMidiNote0Hz * std::pow(2.0, q));
        for (int n = 0; n < 128; ++n)
            frequencies[n] = kMidiNote0Hz * std::pow(2.0, intCents[n] / 1200.0);
        // Relative to note 0 at the InitEqual base, so the formulas rebuild
        // this table even when note 0 lies octaves away from 0 cents.
        for (int n = 127; n >= 0; --n) {
            TunFormula f(n);
            f.reference = TunOperand{TunOperand::kAbsoluteNote, 0, 0};
            f.cents = intCents[n] - 1200.0 * q;
            formulas.push_back(f);
        }
        break;
    }
    case kSecExactTuning: {
        resetKeyboardMapping();
        // The notes above the highest given one repeat the notes from 0 on,
        // one period (its cents) higher; every given note keeps its value.
        if (highest >= 0 && highest <= 126) {
            const double period = realCents[highest];
            // Runs upward because it reads entries it has just filled. With highest 12 at 1200
            // cents, note 13 gets 1200 plus note 1, and note 25 gets 1200 plus note 13, two
            // periods above note 1.
            for (int n = highest + 1; n < 128; ++n)
                realCents[n] = period + realCents[n - highest];
        }
        // Stores note 0 and baseFreq as the InitEqual values, the starting point from which the
        // formulas below rebuild the table.
        initEqual(0, baseFreq);
        for (int n = 0; n < 128; ++n)
            frequencies[n] = baseFreq * std::pow(2.0, realCents[n] / 1200.0);
        // Downward for the same reason as above: note 0 is the common reference and must change
        // last.
        for (int n = 127; n >= 0; --n) {
            TunFormula f(n);
            f.reference = TunOperand{TunOperand::kAbsoluteNote, 0, 0};
            f.cents = realCents[n];
            formulas.push_back(f);
        }
        break;
    }
    case kSecFunctionalTuning: break;
    default:
        m_err.setError("No tuning data found!", line);
        return -1;
    }
    // Extreme cents or a bad BaseFreq show up only now, as infinite, zero or negative frequencies.
    if (!checkTable(line))
        return -1;
    return 1;
}

} // namespace TUN
