// Parameter texts and the editor's tag texts (scale, tuning table, statistics,
// held chord, graphs, menus, lists and macro pages). Holds no engine state:
// every text is read through the engine's TextSource. Any thread that asks;
// text buffers hold kParameterTextSize bytes.
#pragma once

#include "tuning-source/engine/texts/TextSource.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zirade {

class TagTexts {
public:
    explicit TagTexts(TextSource& source) : source_(source) {}
    TagTexts(const TagTexts&) = delete;
    TagTexts& operator=(const TagTexts&) = delete;

    void getParameterText(int32_t index, float value, char* text, bool compactText, int32_t precision);
    void getParameterDisplayText(int32_t tag, char* text, bool compactText, int32_t precision);

    // Tag texts: nullopt leaves the caller's buffer as it was.
    std::optional<std::string> tagText(int32_t tag, bool compactText, int32_t precision);
    std::optional<std::string> macroTagText(int32_t tag, bool compactText, int32_t precision);
    std::string macroParameterText(int32_t index, double plain);

private:
    std::string keyLabel(int key) const;
    std::string keyCellText(int k);
    std::optional<std::string> heldChordText();
    std::optional<std::string> driftText(int combinedMacro);

    TextSource& source_;
};

} // namespace zirade
