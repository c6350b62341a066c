// Typed values of the scale, macro, synth and setup settings: one row per
// tag (or tag range) with its reader and what it changes, reached through
// apply() by the text-entry router. The readers are plain functions; apply
// runs on the UI thread with the edit-log worker held, and every direct write
// goes through the engine's writeNow, so none lands inside a batch the worker
// runs meanwhile.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Libraries/Framework/EDLEntry.h"

namespace zirade {

class PlugEd;

namespace typed {

// The leading whole number: white space and a sign allowed, 0 without
// digits, held to the int range.
int wholeNumber(std::string_view text);
// A note text as a key: a letter A-G, '#' or 'b', then an octave counted from
// octaveStart (held to octaveStart..octaveStart + 10), not clamped further;
// or a number (hexadecimal when hex) clamped to 0..127. -1: no key.
int noteKey(std::string_view text, int octaveStart, bool hex);
// A typed comma a/b or a:b (b:a) or a plain number; nullopt when it is 1 or
// less or cannot be read. Whole numbers stay as typed up to 2^20.
struct CommaRatio {
    double num, den;
};
std::optional<CommaRatio> customComma(std::string_view text);
// The whole numbers of a text up to the first that cannot be read, those
// above 0 kept.
std::vector<int> modeList(std::string_view text);
// The reference frequency a typed number gives, held to 0.001..21999.999 Hz.
double clampFrequency(double hz);
// A prime exponent bound held to -2048..2048 (the snap search raises primes
// to these powers); NaN gives 0.
int clampBound(double v);
// The amplitude of a typed level in dB (capped at 0); 0 below -200 dB.
double volumeAmplitude(double db);

} // namespace typed

class TypedSettings {
public:
    explicit TypedSettings(PlugEd& editor);

    // Handles a typed text for its tag; false for a tag without a row (the
    // router forwards those).
    bool apply(int tag, const std::string& text);

    // Notifications to the editor's own message queue (controls only).
    std::function<void(EDLEntryPtr)> notify;
    // Where posted entries go: the processing object's edit log; tests record them.
    std::function<void(EDLEntryPtr)> post;
    // A refused text: the controls of the tag show their value again.
    std::function<void(int tag)> resend;
    // The engine snaps a macro's ratios again before it next publishes
    // (scale -1: the global list; macro: its index in the list).
    std::function<void(int scale, int macro)> snapNotice;

private:
    struct Row;
    static const Row kRows[];

    void scaleText(int tag, const std::string& text);
    void frequency(int tag, const std::string& text);
    void periodInUnits(int tag, const std::string& text);
    void noteText(int tag, const std::string& text);
    void mapSize(int tag, const std::string& text);
    void steps(int tag, const std::string& text);
    // Applies an entry now on this thread; its undo image is dropped (the
    // gesture around the text posts the undo step).
    void applyNow(EDLEntryPtr entry);
    // The "map" image of the whole keyboard mapping, for one undo to restore it.
    EDLEntryPtr mapSnapshot();
    // Posts the snapshot, or a reference-key entry when the key moved.
    void postMapUndo(EDLEntryPtr snapshot, int oldRefKey);
    void macroParameter(int tag, const std::string& text);
    void macroRatio(int tag, const std::string& text);
    void stepListValue(int tag, const std::string& text);
    void rangeInHz(int tag, const std::string& text);
    void snapSetting(int tag, const std::string& text);
    void primeBound(int tag, const std::string& text);
    void synthVolume(int tag, const std::string& text);
    void exportLocation(int tag, const std::string& text);
    void creatorMode(int tag, const std::string& text);
    void customCommaText(int tag, const std::string& text);
    void generatorCell(int tag, const std::string& text);
    // The snap notice for the selected macro.
    void snapSelectedMacro();
    void echo(int tag, double normalized);
    // The scale the gesture around the text edits.
    int scaleIndex() const;

    PlugEd& ed_;
};

} // namespace zirade
