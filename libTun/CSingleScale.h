// One scale dataset of an AnaMark .tun file: information texts, 128 note
// frequencies, the formulas that built them and a keyboard mapping.
#pragma once

#include "libTun/CErr.h"
#include "libTun/CStringParser.h"
#include "libTun/TunFormula.h"

#include <ostream>
#include <string>
#include <vector>

namespace TUN {

enum Section {
    kSecNone = 0, kSecScaleBegin, kSecScaleEnd, kSecInfo, kSecEditorSpecifics, kSecTuning,
    kSecExactTuning, kSecFunctionalTuning, kSecMapping, kSecAssignment, kSecDataSet, kSectionCount
};

enum Key {
    kKeyNone = 0, kKeyFormat, kKeyFormatVersion, kKeyFormatSpecs, kKeyName, kKeyID, kKeyFilename,
    kKeyAuthor, kKeyLocation, kKeyContact, kKeyDate, kKeyEditor, kKeyEditorSpecs, kKeyDescription,
    kKeyKeyword, kKeyHistory, kKeyGeography, kKeyInstrument, kKeyComposition, kKeyComments, kKeyNote,
    kKeyBaseFreq, kKeyInitEqual, kKeyLoopSize, kKeyKeyboard, kKeyMIDIChannels, kKeyAllData, kKeyCount
};

const std::vector<std::string>& sectionNames();
const std::vector<std::string>& keyNames();

// Index of a lower-cased key in the key table, or 0; "note 60" and
// "keyboard 12" also give their note index.
int keyIndex(const std::string& key, int& noteIndex);
bool isDate(const std::string& text);

// Text written as FormatSpecs and assumed for files without [Scale Begin].
extern const char* const kFormatSpecsText;

constexpr double kMidiNote0Hz = 8.175798915643707;

class CMIDIChannelRange {
public:
    CMIDIChannelRange(int first = 1, int last = 1) : firstChannel(first), lastChannel(last) {}
    virtual ~CMIDIChannelRange() = default;
    std::string toText() const;

    int firstChannel;
    int lastChannel;
};

class CSingleScale : public CErrBase {
public:
    CSingleScale();
    ~CSingleScale() override = default;

    void reset();
    void initEqual(int baseNote, double baseFrequency);
    void resetKeyboardMapping();
    // Evaluates the formula into the table and appends it to the list. A
    // formula that reads outside notes 0..127, divides by 0 or gives a
    // frequency that is not finite and above 0 changes nothing and returns false.
    bool applyFormula(const TunFormula& formula);
    int mappedNote(int key) const;
    bool setChannelRanges(const std::string& text);

    // 1 read, 0 no scale dataset, -1 any other error.
    int read(CStringParser& parser);
    bool write(std::ostream& out) const;
    // Form with the writer's historical arguments; always version 200.
    bool write(std::ostream& out, int, int) const { return write(out); }

    bool readString(const std::string& value, std::string& dest);
    bool readInteger(const std::string& value, int& dest);
    bool readReal(const std::string& value, double& dest);

    int tuningKind = 0;
    std::string name, identifier, fileName, author, location, contact, editor, editorSpecs, description;
    std::vector<std::string> keywords;
    std::string history, geography, instrument;
    std::vector<std::string> compositions;
    std::string comments;
    long line = -1;
    std::string format;
    int formatVersion = 0;
    std::string formatSpecs;
    std::vector<CMIDIChannelRange> channelRanges;
    std::string date;
    int equalBaseNote = 69;
    double equalBaseFrequency = 440;
    std::vector<double> frequencies;
    std::vector<TunFormula> formulas;
    std::vector<int> keyboardMapping;
    int loopSize = 0;

private:
    bool checkTable(long lineNo);
    bool readInitEqual(const std::string& value);
};

} // namespace TUN
