// The six grid models: their button and pad numbers, colours, the messages
// that put the device into and out of the mode in which the host sets every
// LED, and the LED operations. Built and used on the edit-log worker; each
// destructor sends the model's leave sequence when control has not ended.
#pragma once

#include "tuning-source/grid/LaunchpadControl.h"

#include <memory>
#include <string>

namespace zirade {

// The first-generation Launchpad and the Launchpad Mini.
class Launchpad : public LaunchpadControl {
public:
    explicit Launchpad(LaunchpadHost* host);
    ~Launchpad() override;

    void enterControlMode() override;
    void leaveControlMode() override;
    void updateArrowButtons() override;
    void updateBankButtons() override;
    void updateSideColumn(int button) override;
    void updateModeButtons() override;
    void highlightButton(int index) override;
    void updateToggleButton() override;
    void clearAllLeds() override;
    void redrawGrid() override;
    void setPadLed(int pad, bool sounding) override;
    void updateChordPad(int slot) override;
    int padColumn(int number) const override;
    int padRow(int number) const override;
    bool isSideButton(uint8_t number) const override;
    int gridColumn(uint8_t number) const override;
    int gridRow(uint8_t number) const override;
    int padNumber(int pad) const override;

private:
    uint8_t kindColour(int pad) const;
    // 64 colours, pads top row first, as 32 rapid-update messages and the end.
    void sendRapid(const std::array<uint8_t, 64>& byPad);
};

class LaunchpadPro : public LaunchpadControl {
public:
    explicit LaunchpadPro(LaunchpadHost* host);
    ~LaunchpadPro() override;

    void enterControlMode() override;
    void leaveControlMode() override;
    void updateArrowButtons() override;
    void updateBankButtons() override;
    void updateSideColumn(int button) override;
    void updateModeButtons() override;
    void highlightButton(int index) override;
    void updateToggleButton() override;
    void clearAllLeds() override;
    void redrawGrid() override;
    void setPadLed(int pad, bool sounding) override;
    void updateChordPad(int slot) override;
    int padColumn(int number) const override;
    int padRow(int number) const override;
    bool isSideButton(uint8_t number) const override;
    int gridColumn(uint8_t number) const override;
    int gridRow(uint8_t number) const override;
    int padNumber(int pad) const override;

protected:
    // The constants of the Pro family; derived models change what differs.
    LaunchpadPro(LaunchpadHost* host, uint8_t deviceByte);
    std::vector<uint8_t> sysex(std::initializer_list<uint8_t> body) const;
    uint8_t cc() const { return static_cast<uint8_t>(0xB0 | ledChannel_); }
    uint8_t noteOn() const { return static_cast<uint8_t>(0x90 | ledChannel_); }
    uint8_t deviceByte_;
};

class LaunchpadMk2 : public LaunchpadPro {
public:
    explicit LaunchpadMk2(LaunchpadHost* host);
    ~LaunchpadMk2() override;
    void enterControlMode() override;
    void leaveControlMode() override;
    void clearAllLeds() override;
    bool isSideButton(uint8_t number) const override;
};

class LaunchpadX : public LaunchpadPro {
public:
    explicit LaunchpadX(LaunchpadHost* host);
    ~LaunchpadX() override;
    void enterControlMode() override;
    void leaveControlMode() override;
    void clearAllLeds() override;

protected:
    LaunchpadX(LaunchpadHost* host, uint8_t deviceByte);
};

class LaunchpadProMk3 : public LaunchpadPro {
public:
    explicit LaunchpadProMk3(LaunchpadHost* host);
    ~LaunchpadProMk3() override;
    void enterControlMode() override;
    void leaveControlMode() override;
    void updateOffsetsButton() override;
    void highlightButton(int index) override;
    void clearAllLeds() override;
};

class LaunchpadMiniMk3 : public LaunchpadX {
public:
    explicit LaunchpadMiniMk3(LaunchpadHost* host);
    ~LaunchpadMiniMk3() override;
    void enterControlMode() override;
    void leaveControlMode() override;
};

// The message that turns every pad off: header F0 00 20 29 02 DEVICE 03, then
// 00 p 00 for each pad number p, then F7.
std::vector<uint8_t> buildPadsOffMessage(uint8_t deviceByte, bool proMk3);

// The model a setup name chooses; null for an unknown name.
std::unique_ptr<LaunchpadControl> makeLaunchpadModel(const std::string& name, LaunchpadHost* host);

// True when grid is exactly the model the name chooses.
bool isLaunchpadModel(const LaunchpadControl* grid, const std::string& name);

} // namespace zirade
