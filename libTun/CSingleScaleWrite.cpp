// AnaMark .tun writer (format version 200). Every line ends in CR LF, written
// explicitly; numbers are formatted here, never by the stream's locale.
#include "libTun/CSingleScale.h"

#include "libTun/TunText.h"

#include <cmath>

namespace TUN {

namespace {
const char* kEol = "\r\n";

// Thin layer over the caller's stream that formats whole lines; it keeps a reference and must not
// outlive the stream.
struct Writer {
    std::ostream& out;

    void line(const std::string& s) { out << s << kEol; }
    void empty() { out << kEol; }
    void section(int sec) { line(bracket(sectionNames()[sec])); }
    void stringKey(int key, const std::string& value, int index = -1)
    {
        // An unset text leaves no line at all, and the reader then keeps its empty default.
        if (value.empty())
            return;
        std::string k = keyNames()[key];
        if (index >= 0)
            k += " " + intToText(index);
        line(k + " = " + quote(value));
    }
    void listKey(int key, const std::vector<std::string>& values)
    {
        // One line per value, which the reader appends to its list in the same order.
        for (const auto& v : values)
            stringKey(key, v);
    }
    // Unlike stringKey() this writes every value, including 0. A negative index means a key
    // without a number.
    void intKey(int key, long long value, int index = -1)
    {
        std::string k = keyNames()[key];
        if (index >= 0)
            k += " " + intToText(index);
        line(k + " = " + intToText(value));
    }
};

bool finiteFormula(const TunFormula& f)
{
    return std::isfinite(f.absoluteFrequency) && std::isfinite(f.reference.value) && std::isfinite(f.multiplier) &&
           std::isfinite(f.divisor) && std::isfinite(f.cents) && std::isfinite(f.addend.value);
}

double frequencyAt(const std::vector<double>& table, int note)
{
    // The table is a public vector and may be shorter than 128. The 0 returned then has no finite
    // logarithm, which the callers turn into 0 cents.
    return note >= 0 && note < (int)table.size() ? table[(size_t)note] : 0.0;
}
} // namespace

bool CSingleScale::write(std::ostream& out) const
{
    Writer w{out};
    w.line(";");
    w.line("; This is an AnaMark tuning map file V2.00");
    w.line(";");
    w.line("; Written by Sorvane Zirade");
    w.line(";");
    w.line("; Specifications and free source code see:");
    w.line(std::string(";         ") + kFormatSpecsText);
    w.line(";");
    w.empty();
    w.empty();
    w.line(";");
    w.line("; Begin of tuning file and format declaration");
    w.line(";");
    // Has to be the first section: without it read() assumes version 100 and refuses [Info] and
    // the other version 200 sections.
    w.section(kSecScaleBegin);
    w.stringKey(kKeyFormat, "AnaMark-TUN");
    w.intKey(kKeyFormatVersion, 200);
    w.stringKey(kKeyFormatSpecs, kFormatSpecsText);
    w.empty();
    w.empty();

    if (!channelRanges.empty()) {
        w.line(";");
        w.line("; Assignment of scale dataset");
        w.line("; Note: This might be ignored, if this is not part of a MSF-File!");
        w.line("; See the documentation of the software you use for details.");
        w.line(";");
        w.section(kSecAssignment);
        std::string text;
        // Gives text such as "1-4,10", the form that setChannelRanges() reads back.
        for (size_t i = 0; i < channelRanges.size(); ++i)
            text += (i ? "," : "") + channelRanges[i].toText();
        w.stringKey(kKeyMIDIChannels, text);
        w.empty();
        w.empty();
    }

    w.line(";");
    w.line("; Scale informations");
    w.line(";");
    w.section(kSecInfo);
    w.stringKey(kKeyName, name);
    w.stringKey(kKeyID, identifier);
    w.stringKey(kKeyFilename, fileName);
    w.stringKey(kKeyAuthor, author);
    w.stringKey(kKeyLocation, location);
    w.stringKey(kKeyContact, contact);
    w.stringKey(kKeyDate, date);
    w.stringKey(kKeyEditor, editor);
    w.stringKey(kKeyEditorSpecs, editorSpecs);
    w.stringKey(kKeyDescription, description);
    w.listKey(kKeyKeyword, keywords);
    w.stringKey(kKeyHistory, history);
    w.stringKey(kKeyGeography, geography);
    w.stringKey(kKeyInstrument, instrument);
    w.listKey(kKeyComposition, compositions);
    w.stringKey(kKeyComments, comments);
    w.empty();
    w.empty();

    w.line(";");
    w.line("; Version 2:");
    w.line("; Functional tunings");
    w.line(";");
    w.section(kSecFunctionalTuning);
    // Stands before the Note lines, because reading it resets the table and clears the formulas.
    w.line("InitEqual = (" + intToText(equalBaseNote) + ", " + fixedText(equalBaseFrequency, 17) + ")");
    // List order is kept, since a formula may depend on notes that earlier ones set.
    for (const auto& f : formulas) {
        if (!finiteFormula(f))
            continue;
        w.stringKey(kKeyNote, f.toText(), f.startNote);
    }
    w.empty();
    w.empty();

    const double ln2 = std::log(2.0);
    // Cents over MIDI note 0 at its standard frequency: the reader's default
    // base, so the section needs no BaseFreq line whatever InitEqual says.
    const double f0 = kMidiNote0Hz;
    w.line(";");
    w.line("; Version 1:");
    w.line("; AnaMark-specific section with exact tunings");
    w.line(";");
    w.section(kSecExactTuning);
    for (int i = 0; i < 128; ++i) {
        // Cents are 1200 * log2(f / f0), so 440 Hz gives 6900. The frequency is taken through
        // mappedNote() because this section has no mapping of its own: read() resets the mapping
        // when it uses these values.
        double x = 1200.0 / ln2 * std::log(frequencyAt(frequencies, mappedNote(i)) / f0);
        // Removes rounding noise around 0 and the infinity that a zero frequency produces.
        if (!std::isfinite(x) || std::fabs(x) < 1e-8)
            x = 0;
        w.line("Note " + intToText(i) + " = " + fixedText(x, 17));
    }
    w.empty();
    w.empty();

    w.line(";");
    w.line("; Version 0:");
    w.line("; VAZ-section with quantized tunings");
    w.line(";");
    w.section(kSecTuning);
    for (int j = 0; j < 128; ++j) {
        // Adding 0.5 before floor rounds to the nearest cent, also below zero: 701.955 becomes 702
        // and -701.955 becomes -702.
        double c = std::floor(1200.0 / ln2 * std::log(frequencyAt(frequencies, mappedNote(j)) / kMidiNote0Hz) + 0.5);
        if (!std::isfinite(c))
            c = 0;
        // Keeps the number within the int range that readInteger() accepts.
        c = std::fmax(-2.0e9, std::fmin(2.0e9, c));
        w.line("Note " + intToText(j) + " = " + intToText((long long)c));
    }
    w.empty();
    w.empty();

    // With a loop of 1 to 127 keys, mappedNote() uses just the first loopSize entries, so a loop
    // of 12 needs keys 0 to 11. Otherwise all 128 count.
    int n = (loopSize >= 1 && loopSize <= 127) ? loopSize : 128;
    bool identity = true;
    for (int k = 0; k < n && k < (int)keyboardMapping.size(); ++k)
        if (keyboardMapping[k] != k)
            identity = false;
    // An identity mapping gives back the same key whatever the loop size, so the section can be
    // left out whole.
    if (!identity) {
        w.line(";");
        w.line("; Keyboard mapping: Keyboard note number -> scale note number");
        w.line(";");
        w.section(kSecMapping);
        w.intKey(kKeyLoopSize, loopSize);
        for (int k = 0; k < n && k < (int)keyboardMapping.size(); ++k)
            if (keyboardMapping[k] != k)
                w.intKey(kKeyKeyboard, keyboardMapping[k], k);
        w.empty();
        w.empty();
    }

    w.line(";");
    w.line("; End of tuning file");
    w.line(";");
    w.section(kSecScaleEnd);
    w.empty();
    w.empty();
    return m_err.ok();
}

} // namespace TUN
