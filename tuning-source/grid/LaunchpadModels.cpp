/*
 * Turns the state held by the LaunchpadControl base, such as page, bank, steps and pad kinds, into
 * MIDI messages that light a grid, and converts device numbers to pad positions.
 * makeLaunchpadModel picks a class by name; enterControlMode then sets up and clears the device,
 * LED operations follow, and leaveControlMode or the destructor ends control, with controlEnded_
 * recording that this has happened. The LED code reads buttons_ and colours_, filled by the
 * constructors, and asks the host for chord contents and sounding keys, treating a null host as
 * having neither. Models derived from LaunchpadPro reuse its grid arithmetic and most LED code.
 */
#include "tuning-source/grid/LaunchpadModels.h"

#include <typeinfo>

namespace zirade {

namespace {

using Bytes = std::vector<uint8_t>;

// Second argument of sendLedMessage for the clears of the Pro family; Launchpad's own three-byte
// clear goes out without it.
constexpr int kWaitAfterClear = 100;

// 0 none, then one number per model class.
int modelOfName(const std::string& name) {
    // The match is exact and case-sensitive. Two names share number 1, so isLaunchpadModel answers
    // true for either of them once a Launchpad is built. A new model needs the same number here,
    // in typeOfModel and in makeLaunchpadModel.
    if (name == "Launchpad Mk1" || name == "Launchpad Mini") return 1;
    if (name == "Launchpad Mk2") return 2;
    if (name == "Launchpad Pro") return 3;
    if (name == "Launchpad X") return 4;
    if (name == "Launchpad Pro Mk3") return 5;
    if (name == "Launchpad Mini Mk3") return 6;
    return 0;
}

const std::type_info* typeOfModel(int model) {
    switch (model) {
    case 1: return &typeid(Launchpad);
    case 2: return &typeid(LaunchpadMk2);
    case 3: return &typeid(LaunchpadPro);
    case 4: return &typeid(LaunchpadX);
    case 5: return &typeid(LaunchpadProMk3);
    case 6: return &typeid(LaunchpadMiniMk3);
    default: return nullptr;
    }
}

uint8_t u8(int v) { return static_cast<uint8_t>(v); }

} // namespace

// The common numbering skips 20, 30 and so on to 90; the other skips 9 and 100. That gives 81 pads
// in 251 bytes, or 106 pads in 326: three bytes per pad, seven of header and the closing F7.
std::vector<uint8_t> buildPadsOffMessage(uint8_t deviceByte, bool proMk3) {
    Bytes m = {0xF0, 0x00, 0x20, 0x29, 0x02, deviceByte, 0x03};
    if (proMk3) {
        for (int p = 1; p <= 108; ++p)
            if (p != 9 && p != 100) m.insert(m.end(), {0x00, u8(p), 0x00});
    } else {
        for (int p = 11; p <= 99; ++p)
            if (p % 10 != 0) m.insert(m.end(), {0x00, u8(p), 0x00});
    }
    m.push_back(0xF7);
    return m;
}

// ================================================================ Launchpad

Launchpad::Launchpad(LaunchpadHost* host) : LaunchpadControl(host) {
    createPorts();
    buttons_ = {104, 105, 106, 107, 108, 109, 110, 111, 104, 105};
    lowestPad_ = 0;
    highestPad_ = 119;
    colours_ = {0x0C, 0x0F, 0x0D, 0x3C, 0x1C, 0x3F, 0x1D, 0x00, 0x00};
}

Launchpad::~Launchpad() {
    stopInput();
    if (!controlEnded_) {
        clearAllLeds();
        controlEnded_ = true;
    }
}

void Launchpad::enterControlMode() { clearAllLeds(); }

void Launchpad::leaveControlMode() {
    clearAllLeds();
    controlEnded_ = true;
}

void Launchpad::clearAllLeds() { sendLedMessage({0xB0, 0x00, 0x00}); }

// Row 0 is the bottom row but has the highest numbers, with 16 between rows: pad 0 gives 112, pad
// 7 gives 119 and pad 63 gives 7. padColumn and padRow undo this; a number beside the pads, such
// as 8, comes back as column 8, which padToNote refuses.
int Launchpad::padNumber(int pad) const { return (7 - pad / 8) * 16 + pad % 8; }
int Launchpad::padColumn(int n) const { return n % 16; }
int Launchpad::padRow(int n) const { return 7 - n / 16; }
bool Launchpad::isSideButton(uint8_t) const { return false; }

int Launchpad::gridColumn(uint8_t n) const { return (n & 15) <= 7 ? (n & 15) + 1 : -1; }

int Launchpad::gridRow(uint8_t n) const {
    const int r = 8 - n / 16;
    return r >= 1 && r <= 8 ? r : -1;
}

uint8_t Launchpad::kindColour(int pad) const {
    switch (padKind(pad)) {
    case 0: return colours_[0];
    case 1: return colours_[3];
    default: return colours_[1];
    }
}

void Launchpad::setPadLed(int pad, bool sounding) {
    if (pad < 0 || pad >= 64) return;
    sendLedMessage({0x90, u8(padNumber(pad)), sounding ? colours_[5] : kindColour(pad)});
}

void Launchpad::sendRapid(const std::array<uint8_t, 64>& byPad) {
    // Top row first, left to right.
    std::array<uint8_t, 64> ordered{};
    // The messages name no pad, so order alone places the colours. Row 7 leads because pad 56 has
    // number 0; pad 7 comes last.
    for (int row = 7, k = 0; row >= 0; --row)
        for (int col = 0; col < 8; ++col) ordered[static_cast<size_t>(k++)] = byPad[static_cast<size_t>(row * 8 + col)];
    for (size_t k = 0; k < 64; k += 2) sendLedMessage({0x92, ordered[k], ordered[k + 1]});
    // A different status byte ends the run. Number 0 is pad 56, the pad ordered[0] belongs to, so
    // this repeats a colour already sent instead of changing an LED.
    sendLedMessage({0x90, 0x00, ordered[0]});
}

void Launchpad::redrawGrid() {
    std::array<uint8_t, 64> colour{};
    for (int pad = 0; pad < 64; ++pad) {
        const int row = pad / 8;
        const int col = pad % 8;
        uint8_t c;
        if (noteSetPage_ && !thru_ && row <= 2)
            c = host_ && host_->gridChordHasKeys(row, col) ? colours_[5] : colours_[2];
        else if (padNote(pad) >= 0 && host_ && host_->isKeySounding(padNote(pad)))
            c = colours_[5];
        else
            c = kindColour(pad);
        colour[static_cast<size_t>(pad)] = c;
    }
    // Gathering the colours first lets 33 messages do the work of 64 single-pad ones.
    sendRapid(colour);
}

void Launchpad::updateChordPad(int slot) {
    if (!noteSetPage_) return;
    // Folds any slot into 0 to 7, negatives included: 10 gives 2 and -1 gives 7. With bank 1, slot
    // 10 lights number 98, the same as padNumber(10).
    const int s = ((slot % 8) + 8) % 8;
    const bool keys = host_ && host_->gridChordHasKeys(bank_, s);
    sendLedMessage({0x90, u8((7 - bank_) * 16 + s), keys ? colours_[5] : colours_[2]});
}

void Launchpad::updateSideColumn(int button) {
    const int first = button >= 0 && button <= 7 ? button : 0;
    const int last = button >= 0 && button <= 7 ? button : 7;
    for (int b = first; b <= last; ++b) {
        uint8_t c = colours_[0];
        if (!thru_) {
            if ((selectedSlots() >> b) & 1u)
                c = colours_[5];
            else if (host_ && host_->gridChordHasKeys(bank_, b))
                c = colours_[6];
        }
        sendLedMessage({0x90, u8(120 - 16 * b), c});
    }
}

void Launchpad::updateBankButtons() {
    for (int i = 0; i < 3; ++i)
        sendLedMessage({0xB0, u8(buttons_[kBank0] + i), !thru_ && i == bank_ ? colours_[5] : colours_[0]});
}

void Launchpad::updateToggleButton() {
    sendLedMessage({0xB0, buttons_[kPage], noteSetPage_ && !thru_ ? colours_[1] : colours_[0]});
}

void Launchpad::updateArrowButtons() {
    // At steps 1 and 8 the last pad plays lowest + 63, so -63 still leaves key 0 on it. On the
    // note-set page only five rows play, reaching lowest + 7 + 4 * 8, which is lowest + 39.
    const int min = noteSetPage_ && !thru_ ? -39 : -63;
    const int p = thru_ ? 12 : (host_ ? host_->gridMapSize() : 12);
    // Order: period up, period down, one down, one up. With lowest 120 and a period of 12, the
    // first is unlit because 132 is past 127, and the other three are lit.
    const bool lit[4] = {lowest_ + p <= 127, lowest_ - p >= min, lowest_ - 1 >= min, lowest_ + 1 <= 127};
    for (int i = 0; i < 4; ++i)
        sendLedMessage({0xB0, u8(buttons_[kPeriodUp] + i), lit[i] ? colours_[3] : colours_[0]});
}

void Launchpad::updateModeButtons() {
    if (!selectMode_) return;
    for (int i = 0; i < 4; ++i)
        sendLedMessage({0xB0, u8(buttons_[kPeriodUp] + i), i < 2 ? colours_[0] : colours_[5]});
    std::array<uint8_t, 64> colour{};
    // The column stands for across_ and the row for up_, both counted from 1, so steps 1 and 8
    // mark pad 56. The clamp to 1 to 8 in setPadIntervals keeps its choices within the 64 pads.
    const int chosen = (up_ - 1) * 8 + (across_ - 1);
    for (int pad = 0; pad < 64; ++pad) colour[static_cast<size_t>(pad)] = pad == chosen ? colours_[1] : colours_[4];
    sendRapid(colour);
}

void Launchpad::highlightButton(int index) {
    sendLedMessage({0xB0, u8(buttons_[kPeriodUp] + index), index < 4 ? colours_[5] : colours_[3]});
}

// ================================================================ LaunchpadPro

LaunchpadPro::LaunchpadPro(LaunchpadHost* host) : LaunchpadPro(host, 0x10) {}

LaunchpadPro::LaunchpadPro(LaunchpadHost* host, uint8_t deviceByte) : LaunchpadControl(host), deviceByte_(deviceByte) {
    createPorts();
    buttons_ = {91, 92, 93, 94, 95, 96, 97, 98, 91, 92};
    lowestPad_ = 11;
    highestPad_ = 88;
    colours_ = {0x00, 0x05, 0x19, 0x02, 0x08, 0x0B, 0x09, 0x25, 0x2F};
    ledChannel_ = 0;
}

// A derived model's destructor runs first and sets controlEnded_, so this body does not send the
// Pro's messages to a different device. stopInput runs once per class in the chain, three times
// for a LaunchpadMiniMk3, and has to accept repeats.
LaunchpadPro::~LaunchpadPro() {
    stopInput();
    if (!controlEnded_) {
        LaunchpadPro::clearAllLeds();
        sendLedMessage(sysex({0x2D, 0x01}));
        controlEnded_ = true;
    }
}

// With deviceByte_ 0x10, the body 0E 00 becomes F0 00 20 29 02 10 0E 00 F7. Derived models address
// their own device through the byte their constructor passed.
std::vector<uint8_t> LaunchpadPro::sysex(std::initializer_list<uint8_t> body) const {
    Bytes m;
    m.reserve(7 + body.size());
    for (uint8_t b : {uint8_t{0xF0}, uint8_t{0x00}, uint8_t{0x20}, uint8_t{0x29}, uint8_t{0x02}, deviceByte_}) m.push_back(b);
    for (uint8_t b : body) m.push_back(b);
    m.push_back(0xF7);
    return m;
}

void LaunchpadPro::enterControlMode() {
    sendLedMessage(sysex({0x2D, 0x01}));
    sendLedMessage(sysex({0x2C, 0x03}));
    clearAllLeds();
}

void LaunchpadPro::leaveControlMode() {
    // The clear goes first, while the device is still in the mode that enterControlMode chose.
    clearAllLeds();
    sendLedMessage(sysex({0x2D, 0x01}));
    controlEnded_ = true;
}

void LaunchpadPro::clearAllLeds() { sendLedMessage(sysex({0x0E, 0x00}), kWaitAfterClear); }

// The tens digit is the row and the units digit the column, both from 1: pad 0 is 11, pad 10 is 23
// and pad 63 is 88. padColumn and padRow reverse this, counting from 0.
int LaunchpadPro::padNumber(int pad) const { return (pad / 8 + 1) * 10 + pad % 8 + 1; }
int LaunchpadPro::padColumn(int n) const { return (n - 11) % 10; }
int LaunchpadPro::padRow(int n) const { return (n - 11) / 10; }
// Numbers ending in 9 pass, from 19 up. The lower bound matters: 9 - 19 is -10, which also leaves
// remainder 0.
bool LaunchpadPro::isSideButton(uint8_t n) const { return n >= 19 && (n - 19) % 10 == 0; }

int LaunchpadPro::gridColumn(uint8_t n) const {
    const int c = n % 10;
    return c >= 1 && c <= 8 ? c : -1;
}

int LaunchpadPro::gridRow(uint8_t n) const {
    const int r = n / 10;
    return r >= 1 && r <= 8 ? r : -1;
}

void LaunchpadPro::setPadLed(int pad, bool sounding) {
    if (pad < 0 || pad >= 64) return;
    uint8_t c;
    if (sounding)
        c = colours_[6];
    else if (padKind(pad) == 0)
        c = colours_[0];
    else if (padKind(pad) == 1)
        c = colours_[2];
    else
        c = colours_[1];
    sendLedMessage({noteOn(), u8(padNumber(pad)), c});
}

void LaunchpadPro::redrawGrid() {
    for (int pad = 0; pad < 64; ++pad) {
        const int row = pad / 8;
        const int col = pad % 8;
        if (noteSetPage_ && !thru_ && row <= 2) {
            const bool keys = host_ && host_->gridChordHasKeys(row, col);
            sendLedMessage({noteOn(), u8(padNumber(pad)), keys ? colours_[7] : colours_[8]});
        } else {
            setPadLed(pad, padNote(pad) >= 0 && host_ && host_->isKeySounding(padNote(pad)));
        }
    }
}

void LaunchpadPro::updateChordPad(int slot) {
    if (!noteSetPage_) return;
    const int s = ((slot % 8) + 8) % 8;
    const bool keys = host_ && host_->gridChordHasKeys(bank_, s);
    sendLedMessage({noteOn(), u8(bank_ * 10 + s + 11), keys ? colours_[7] : colours_[8]});
}

void LaunchpadPro::updateSideColumn(int button) {
    const int first = button >= 0 && button <= 7 ? button : 0;
    const int last = button >= 0 && button <= 7 ? button : 7;
    for (int b = first; b <= last; ++b) {
        uint8_t c = colours_[0];
        if (!thru_) {
            if ((selectedSlots() >> b) & 1u)
                c = colours_[7];
            else if (host_ && host_->gridChordHasKeys(bank_, b))
                c = colours_[8];
        }
        // A note, although the buttons send control changes.
        sendLedMessage({noteOn(), u8(19 + 10 * b), c});
    }
}

void LaunchpadPro::updateBankButtons() {
    for (int i = 0; i < 3; ++i)
        sendLedMessage({cc(), u8(buttons_[kBank0] + i), !thru_ && i == bank_ ? colours_[7] : colours_[0]});
}

void LaunchpadPro::updateToggleButton() {
    sendLedMessage({cc(), buttons_[kPage], noteSetPage_ && !thru_ ? colours_[1] : colours_[0]});
}

void LaunchpadPro::updateArrowButtons() {
    const int min = noteSetPage_ ? -39 : -63;
    const int p = thru_ ? 12 : (host_ ? host_->gridMapSize() : 12);
    const bool lit[4] = {lowest_ + p <= 127, lowest_ - p >= min, lowest_ - 1 >= min, lowest_ + 1 <= 127};
    // Each arrow is looked up in the table, not added to the first number, so LaunchpadProMk3 can
    // use 80, 70, 91 and 92 with this code.
    for (int i = 0; i < 4; ++i) sendLedMessage({cc(), buttons_[static_cast<size_t>(i)], lit[i] ? colours_[2] : colours_[0]});
}

void LaunchpadPro::updateModeButtons() {
    if (!selectMode_) return;
    for (int i = 0; i < 4; ++i) sendLedMessage({cc(), buttons_[static_cast<size_t>(i)], i < 2 ? colours_[0] : colours_[3]});
    const int chosen = (up_ - 1) * 8 + (across_ - 1);
    for (int pad = 0; pad < 64; ++pad)
        sendLedMessage({noteOn(), u8(padNumber(pad)), pad == chosen ? colours_[1] : colours_[3]});
}

void LaunchpadPro::highlightButton(int index) {
    sendLedMessage({cc(), u8(buttons_[kPeriodUp] + index), colours_[6]});
}

// ================================================================ LaunchpadMk2

LaunchpadMk2::LaunchpadMk2(LaunchpadHost* host) : LaunchpadPro(host, 0x18) {
    buttons_ = {104, 105, 106, 107, 108, 109, 110, 111, 104, 105};
}

LaunchpadMk2::~LaunchpadMk2() {
    stopInput();
    if (!controlEnded_) {
        LaunchpadMk2::clearAllLeds();
        controlEnded_ = true;
    }
}

void LaunchpadMk2::enterControlMode() {
    sendLedMessage(sysex({0x22, 0x00}));
    clearAllLeds();
}

void LaunchpadMk2::leaveControlMode() {
    clearAllLeds();
    controlEnded_ = true;
}

void LaunchpadMk2::clearAllLeds() { sendLedMessage(sysex({0x0E, 0x00}), kWaitAfterClear); }

bool LaunchpadMk2::isSideButton(uint8_t) const { return false; }

// ================================================================ LaunchpadX

LaunchpadX::LaunchpadX(LaunchpadHost* host) : LaunchpadX(host, 0x0C) {}

LaunchpadX::LaunchpadX(LaunchpadHost* host, uint8_t deviceByte) : LaunchpadPro(host, deviceByte) {
    // The message depends only on the device byte, so it is built once and sent by every clear.
    // LaunchpadMiniMk3 passes 0x0D through here, which puts its own byte into the clear it
    // inherits.
    prebuiltClear_ = buildPadsOffMessage(deviceByte, false);
}

LaunchpadX::~LaunchpadX() {
    stopInput();
    if (!controlEnded_) LaunchpadX::leaveControlMode();
}

void LaunchpadX::enterControlMode() {
    sendLedMessage(sysex({0x0E, 0x01}));
    clearAllLeds();
}

void LaunchpadX::leaveControlMode() {
    clearAllLeds();
    sendLedMessage(sysex({0x0E, 0x00}));
    sendLedMessage(sysex({0x10, 0x00}));
    controlEnded_ = true;
}

void LaunchpadX::clearAllLeds() { sendLedMessage(prebuiltClear_, kWaitAfterClear); }

// ================================================================ LaunchpadMiniMk3

LaunchpadMiniMk3::LaunchpadMiniMk3(LaunchpadHost* host) : LaunchpadX(host, 0x0D) {}

LaunchpadMiniMk3::~LaunchpadMiniMk3() {
    stopInput();
    if (!controlEnded_) LaunchpadMiniMk3::leaveControlMode();
}

void LaunchpadMiniMk3::enterControlMode() {
    sendLedMessage({0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x01, 0xF7});
    clearAllLeds();
}

void LaunchpadMiniMk3::leaveControlMode() {
    clearAllLeds();
    sendLedMessage({0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x0E, 0x00, 0xF7});
    sendLedMessage({0xF0, 0x00, 0x20, 0x29, 0x02, 0x0D, 0x10, 0x00, 0xF7});
    controlEnded_ = true;
}

// ================================================================ LaunchpadProMk3

LaunchpadProMk3::LaunchpadProMk3(LaunchpadHost* host) : LaunchpadPro(host, 0x0E) {
    // The first two numbers are not consecutive, so the inherited highlightButton, which adds an
    // index to the first number, does not fit: 80 + 1 is not 70. The bank numbers must stay
    // consecutive for updateBankButtons.
    buttons_ = {80, 70, 91, 92, 95, 96, 97, 98, 93, 94};
    prebuiltClear_ = buildPadsOffMessage(0x0E, true);
}

LaunchpadProMk3::~LaunchpadProMk3() {
    stopInput();
    if (!controlEnded_) LaunchpadProMk3::leaveControlMode();
}

void LaunchpadProMk3::enterControlMode() {
    sendLedMessage(sysex({0x00, 0x11, 0x00, 0x00}));
    clearAllLeds();
}

void LaunchpadProMk3::leaveControlMode() {
    clearAllLeds();
    sendLedMessage(sysex({0x10, 0x00}));
    controlEnded_ = true;
}

void LaunchpadProMk3::clearAllLeds() { sendLedMessage(prebuiltClear_, kWaitAfterClear); }

void LaunchpadProMk3::updateOffsetsButton() {
    // Outside thru mode one of the two buttons is lit: load while offsets exist, clear while there
    // are none. In thru mode both take colours_[0].
    const bool loaded = !offsets_.empty();
    sendLedMessage({cc(), buttons_[kOffsetsLoad], loaded && !thru_ ? colours_[4] : colours_[0]});
    sendLedMessage({cc(), buttons_[kOffsetsClear], !thru_ && !loaded ? colours_[5] : colours_[0]});
}

void LaunchpadProMk3::highlightButton(int index) {
    uint8_t number = 255;
    // Indexes 2 to 6 match positions in buttons_ and give 91, 92, 95, 96 and 97, while 7 and 8
    // stand for the two period buttons.
    if (index >= 2 && index <= 6)
        number = buttons_[static_cast<size_t>(index)];  // step-down .. bank 2
    else if (index == 7)
        number = buttons_[kPeriodUp];
    else if (index == 8)
        number = buttons_[kPeriodDown];
    sendLedMessage({cc(), number, colours_[6]});
}

// ================================================================ choice by name

std::unique_ptr<LaunchpadControl> makeLaunchpadModel(const std::string& name, LaunchpadHost* host) {
    switch (modelOfName(name)) {
    case 1: return std::make_unique<Launchpad>(host);
    case 2: return std::make_unique<LaunchpadMk2>(host);
    case 3: return std::make_unique<LaunchpadPro>(host);
    case 4: return std::make_unique<LaunchpadX>(host);
    case 5: return std::make_unique<LaunchpadProMk3>(host);
    case 6: return std::make_unique<LaunchpadMiniMk3>(host);
    default: return nullptr;
    }
}

bool isLaunchpadModel(const LaunchpadControl* grid, const std::string& name) {
    const std::type_info* type = typeOfModel(modelOfName(name));
    // typeid compares the exact dynamic type, so a LaunchpadMiniMk3 does not pass as a Launchpad X
    // although it derives from that class; a dynamic_cast would accept it. The test on grid must
    // come first, because typeid of a dereferenced null pointer throws. An unknown name gives a
    // null type and so false.
    return grid && type && typeid(*grid) == *type;
}

} // namespace zirade
