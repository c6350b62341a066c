/*
 * Converts functional-tuning formulas between text and fields. parse() strips all white space,
 * then takes one mark character after another and hands the text behind it to readOperand,
 * readReal or readInt. These move the shared position only on success, so the loop resumes at the
 * next mark. toText() writes the marks back in a fixed order and leaves out fields at their
 * defaults, which parse() restores before it reads.
 */
#include "libTun/TunFormula.h"

#include "libTun/TunText.h"

#include <climits>
#include <cmath>

using namespace TUN;

void TunFormula::clearFields()
{
    // The assignment replaces the whole object, so the start note has to be saved first.
    int start = startNote;
    *this = TunFormula(start);
}

namespace {

// Reads a number at pos; false when no digit was read or it is not finite.
bool readReal(const std::string& t, size_t& pos, double& v)
{
    // readLeadingReal would skip white space by itself; here the number must begin exactly at pos.
    if (pos < t.size() && isSpaceByte(t[pos]))
        return false;
    size_t n = readLeadingReal(std::string_view(t).substr(pos), v);
    if (n == 0 || !std::isfinite(v))
        return false;
    pos += n;
    return true;
}

bool readInt(const std::string& t, size_t& pos, int& v)
{
    if (pos < t.size() && isSpaceByte(t[pos]))
        return false;
    long long x = 0;
    size_t n = readLeadingInt(std::string_view(t).substr(pos), x);
    // An integer too long for long long comes back saturated, so this range test refuses it too.
    if (n == 0 || x < INT_MIN || x > INT_MAX)
        return false;
    v = (int)x;
    pos += n;
    return true;
}

bool readOperand(const std::string& t, size_t& pos, TunOperand& op)
{
    if (pos >= t.size())
        return false;
    // "=60" gives the absolute note 60, ">-2" the relative note -2, and "1.5" a plain value.
    if (t[pos] == '=' || t[pos] == '>') {
        int kind = t[pos] == '=' ? TunOperand::kAbsoluteNote : TunOperand::kRelativeNote;
        ++pos;
        int note = 0;
        if (!readInt(t, pos, note))
            return false;
        op = TunOperand{kind, note, 0};
        return true;
    }
    double v = 0;
    if (!readReal(t, pos, v))
        return false;
    op = TunOperand{TunOperand::kValue, 0, v};
    return true;
}

std::string operandText(const TunOperand& op)
{
    switch (op.kind) {
    case TunOperand::kAbsoluteNote: return "=" + intToText(op.note);
    case TunOperand::kRelativeNote: return ">" + intToText(op.note);
    default: return realToText(op.value);
    }
}

} // namespace

bool TunFormula::parse(const std::string& text)
{
    clearFields();
    std::string t = text;
    removeWhiteSpace(t);
    size_t pos = 0;
    while (pos < t.size()) {
        char mark = t[pos++];
        switch (mark) {
        case '!': {
            double f = 0;
            if (!readReal(t, pos, f))
                return false;
            // An absolute frequency stands alone: "*2!440%50" drops the multiplier, keeps 440 and
            // never reads the cents.
            clearFields();
            absoluteFrequency = f;
            return true;
        }
        case '#':
            if (!readOperand(t, pos, reference))
                return false;
            break;
        case '+':
            if (!readOperand(t, pos, addend))
                return false;
            break;
        case '*':
            if (!readReal(t, pos, multiplier))
                return false;
            break;
        case '/':
            if (!readReal(t, pos, divisor))
                return false;
            break;
        case '%':
            if (!readReal(t, pos, cents))
                return false;
            break;
        case '~': {
            if (!readInt(t, pos, loop))
                return false;
            // The sum is taken as long long so that a large loop cannot overflow. From start note
            // 60, "~67" ends at 127 and stays, "~68" becomes 999 and "~-61" becomes -999.
            long long end = (long long)startNote + loop;
            if (end < 0)
                loop = -999;
            else if (end >= 128)
                loop = 999;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

std::string TunFormula::toText() const
{
    if (absoluteFrequency > 0)
        return "!" + realToText(absoluteFrequency);
    std::string r;
    if (!(reference.kind == TunOperand::kRelativeNote && reference.note == 0))
        r += " #" + operandText(reference);
    if (multiplier != 1)
        r += " *" + realToText(multiplier);
    if (divisor != 1)
        r += " /" + realToText(divisor);
    if (cents != 0)
        r += " %" + realToText(cents);
    if (addend.kind != TunOperand::kValue || addend.value != 0)
        r += " +" + operandText(addend);
    if (loop != 0)
        r += " ~" + intToText(loop);
    // Each piece starts with a blank, and the first one is cut off: "#=60 *1.5".
    return r.empty() ? r : r.substr(1);
}

double TunFormula::plainRatio() const
{
    if (absoluteFrequency > 0 || reference.kind != TunOperand::kAbsoluteNote ||
        !(addend.kind == TunOperand::kValue && addend.value == 0) || loop != 0)
        return 0;
    return std::pow(2.0, cents / 1200.0) * multiplier;
}
