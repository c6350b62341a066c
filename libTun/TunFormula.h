// One functional-tuning formula of an AnaMark .tun file.
#pragma once

#include <string>

struct TunOperand {
    enum Kind { kValue = 0, kAbsoluteNote = 1, kRelativeNote = 2 };
    int kind = kValue;
    int note = 0;
    double value = 0;

    bool operator==(const TunOperand&) const = default;
};

struct TunFormula {
    int startNote = 0;
    double absoluteFrequency = 0; // used when above 0
    TunOperand reference{TunOperand::kRelativeNote, 0, 0};
    double multiplier = 1;
    double divisor = 1;
    double cents = 0;
    TunOperand addend{};
    int loop = 0;

    TunFormula() = default;
    explicit TunFormula(int start) : startNote(start) {}

    // Every field but the start note back to its default.
    void clearFields();
    // False on a syntax error; the start note is kept.
    bool parse(const std::string& text);
    std::string toText() const;
    // 2^(cents/1200) * multiplier for a plain ratio formula, else 0.
    double plainRatio() const;

    bool operator==(const TunFormula&) const = default;
};
