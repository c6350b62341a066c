/*
 * Keeps one scale dataset consistent: it builds the frequency table, applies formulas to it, maps
 * keys to notes and checks the result. The name tables link the section and key enums to the text
 * in the file, and both the reader and the writer index them. The frequency table and the formula
 * list belong together: initEqual() starts both afresh, and applyFormula() then changes the table
 * and records the formula. Formula order therefore matters, because a formula reads the table as
 * earlier ones left it.
 */
#include "libTun/CSingleScale.h"

#include "libTun/TunText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace TUN {

const char* const kFormatSpecsText = "AnaMark tuning map file format, version 2.00";

const std::vector<std::string>& sectionNames()
{
    // The position in this list is the Section value, so a new entry must go at the same place in
    // the enum.
    static const std::vector<std::string> names = {
        "", "Scale Begin", "Scale End", "Info", "Editor Specifics", "Tuning",
        "Exact Tuning", "Functional Tuning", "Mapping", "Assignment", "_DataSet_"};
    return names;
}

const std::vector<std::string>& keyNames()
{
    // Same order as the Key enum; the empty first entry stands for kKeyNone.
    static const std::vector<std::string> names = {
        "", "Format", "FormatVersion", "FormatSpecs", "Name", "ID", "Filename", "Author", "Location",
        "Contact", "Date", "Editor", "EditorSpecs", "Description", "Keyword", "History", "Geography",
        "Instrument", "Composition", "Comments", "Note", "BaseFreq", "InitEqual", "LoopSize", "Keyboard",
        "MIDIChannels", "AllData"};
    return names;
}

int keyIndex(const std::string& key, int& noteIndex)
{
    if (key.empty())
        return 0;
    const auto& names = keyNames();
    for (int i = 0; i < kKeyCount; ++i) {
        std::string lname = lowerCopy(names[i]);
        // These two keys need a number after the name, so the bare word counts as unknown.
        if (key == lname)
            return (i == kKeyNote || i == kKeyKeyboard) ? 0 : i;
        // Matched by prefix: "note 60" gives kKeyNote with noteIndex 60. A number outside 0..127
        // is no match, which keeps the index valid for the 128-entry arrays in read().
        if ((i == kKeyNote || i == kKeyKeyboard) && key.compare(0, lname.size(), lname) == 0) {
            long long n = 0;
            readLeadingInt(std::string_view(key).substr(lname.size()), n);
            if (n >= 0 && n <= 127) {
                noteIndex = (int)n;
                return i;
            }
        }
    }
    return 0;
}

bool isDate(const std::string& t)
{
    if (t.size() != 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        bool dash = i == 4 || i == 7;
        if (dash ? t[i] != '-' : !(t[i] >= '0' && t[i] <= '9'))
            return false;
    }
    return true;
}

std::string CMIDIChannelRange::toText() const
{
    std::string r = intToText(firstChannel);
    if (lastChannel != firstChannel)
        r += "-" + intToText(lastChannel);
    return r;
}

CSingleScale::CSingleScale()
{
    reset();
}

void CSingleScale::reset()
{
    format.clear();
    formatVersion = 0;
    formatSpecs.clear();
    channelRanges.clear();
    name.clear();
    identifier.clear();
    fileName.clear();
    author.clear();
    location.clear();
    contact.clear();
    editor.clear();
    editorSpecs.clear();
    description.clear();
    keywords.clear();
    history.clear();
    geography.clear();
    instrument.clear();
    compositions.clear();
    comments.clear();
    date.clear();
    frequencies.assign(128, 0.0);
    // Note 69 at 440 Hz puts note 60 at about 261.63 Hz. This call also empties the formula list.
    initEqual(69, 440.0);
    resetKeyboardMapping();
}

void CSingleScale::initEqual(int baseNote, double baseFrequency)
{
    equalBaseNote = baseNote;
    equalBaseFrequency = baseFrequency;
    frequencies.resize(128);
    // Twelve equal steps per octave: with note 69 at 440, note 81 gets 440 * 2^(12/12) = 880.
    // Subtracting as double avoids integer overflow for a far-off base note.
    for (int n = 0; n < 128; ++n)
        frequencies[n] = baseFrequency * std::pow(2.0, ((double)n - baseNote) / 12.0);
    formulas.clear();
}

void CSingleScale::resetKeyboardMapping()
{
    keyboardMapping.resize(128);
    for (int k = 0; k < 128; ++k)
        keyboardMapping[k] = k;
    loopSize = 0;
}

namespace {
bool validFrequency(double f) { return std::isfinite(f) && f > 0; }

// Frequency of an operand for the note being computed; false when it reads
// outside the table.
bool operandFrequency(const TunOperand& op, long noteIndex, const std::vector<double>& table, double& out)
{
    // 64 bits wide, so a large relative offset cannot overflow before the range check.
    long long note;
    switch (op.kind) {
    case TunOperand::kAbsoluteNote: note = op.note; break;
    case TunOperand::kRelativeNote: note = (long long)noteIndex + op.note; break;
    default: out = op.value; return std::isfinite(out);
    }
    if (note < 0 || note > 127)
        return false;
    out = table[(size_t)note];
    return true;
}
} // namespace

bool CSingleScale::applyFormula(const TunFormula& f)
{
    if (frequencies.size() != 128)
        frequencies.resize(128, 0.0);
    // Work goes into a copy that is swapped in only at the end, so a failure halfway through a
    // loop leaves the real table as it was.
    std::vector<double> table = frequencies;
    if (f.absoluteFrequency <= 0 && f.divisor == 0)
        return false;
    // The sign of loop gives the direction and its size the number of notes: start 60 with loop 3
    // sets 60, 61, 62, and with -3 sets 60, 59, 58. Loop 0 still handles the start note once.
    const long direction = f.loop >= 0 ? 1 : -1;
    const long span = std::labs((long)f.loop);
    long idx = f.startNote;
    while (idx >= 0 && idx <= 127) {
        if (f.absoluteFrequency > 0) {
            if (!validFrequency(f.absoluteFrequency) || !validFrequency(table[idx]))
                return false;
            // An absolute frequency retunes the whole table in proportion, so the intervals
            // between notes survive.
            double scale = f.absoluteFrequency / table[idx];
            for (double& v : table) {
                v *= scale;
                if (!validFrequency(v))
                    return false;
            }
            table[idx] = f.absoluteFrequency;
        } else {
            double r = 0, a = 0;
            if (!operandFrequency(f.reference, idx, table, r) || !operandFrequency(f.addend, idx, table, a))
                return false;
            // Relative operands move with idx and read the copy, so a step sees the results of
            // earlier steps. From note 61, "one note below plus 100 cents" builds a chain of
            // semitones.
            double v = std::pow(2.0, f.cents / 1200.0) * (r * f.multiplier / f.divisor) + a;
            if (!validFrequency(v))
                return false;
            table[idx] = v;
        }
        idx += direction;
        if (std::labs(idx - f.startNote) >= span)
            break;
    }
    frequencies.swap(table);
    formulas.push_back(f);
    return true;
}

int CSingleScale::mappedNote(int key) const
{
    key = std::clamp(key, 0, 127);
    long long r;
    if (loopSize < 1 || keyboardMapping.size() < 128) {
        r = key < (int)keyboardMapping.size() ? keyboardMapping[key] : key;
    } else {
        // With loopSize 12, key 62 gives m = 2 and the result 60 + keyboardMapping[2]. As m never
        // exceeds key, it stays inside the 128 entries even for a huge loopSize.
        int m = key % loopSize;
        r = (long long)key - m + keyboardMapping[m];
    }
    return (int)std::clamp<long long>(r, 0, 127);
}

bool CSingleScale::setChannelRanges(const std::string& text)
{
    static const char* kMessage =
        "Error in MIDI channel range: syntax error or values exceed the range 1-65535!";
    std::vector<std::string> pieces;
    splitList(text, pieces);
    // The old ranges go before parsing, so after an error the list holds just the pieces read so
    // far.
    channelRanges.clear();
    for (std::string piece : pieces) {
        removeWhiteSpace(piece);
        long long c = 0, d = 0;
        size_t n = readLeadingInt(piece, c);
        if (n == 0)
            return m_err.setError(kMessage, line);
        if (n == piece.size()) {
            if (c < 1 || c > 65535)
                return m_err.setError(kMessage, line);
            // A single channel is stored as a range with equal ends, which toText() prints as one
            // number.
            channelRanges.emplace_back((int)c, (int)c);
        } else if (piece[n] == '-') {
            if (readLeadingInt(std::string_view(piece).substr(n + 1), d) == 0 || c <= 0 || d < c || d > 65535)
                return m_err.setError(kMessage, line);
            channelRanges.emplace_back((int)c, (int)d);
        } else {
            return m_err.setError(kMessage, line);
        }
    }
    return true;
}

bool CSingleScale::checkTable(long lineNo)
{
    for (double f : frequencies)
        if (!validFrequency(f))
            return m_err.setError("Frequency out of range: every frequency must be finite and above 0.", lineNo);
    return true;
}

} // namespace TUN
