// The client editor's GUI tags: the numbers the enum text gives them (the
// text is parsed into the tag dictionary; a test holds the two together).
// GUI tags are stored nowhere. Constants only; any thread.
#pragma once

#include <cstdint>

namespace midiclient::gui {

constexpr int32_t kGUIABSwitch = 500;
constexpr int32_t kPBInLink = 501;
constexpr int32_t kPBOutLink = 502;
constexpr int32_t kGUIConnectionInfo = 503;
constexpr int32_t kGUIShowRealtime = 504;
constexpr int32_t kPBUpRangeSnap = 505;
constexpr int32_t kPBDownRangeSnap = 506;
constexpr int32_t kMidiOut = 507;
constexpr int32_t kGUIMidiOut = 508;
constexpr int32_t kGUIWaldorfMidiOut = 509;
constexpr int32_t kGUIPanicMenu = 510;
constexpr int32_t kPanicMenu = 511;
constexpr int32_t kGUIResize = 513;
constexpr int32_t kGUIResizeY = 514;
constexpr int32_t kGUIUndo = 515;
constexpr int32_t kGUIRedo = 516;
constexpr int32_t kGUIPresetMenu = 517;
constexpr int32_t kDefaultPresetFolderMenu = 518;
constexpr int32_t kGUITooltips = 519;
constexpr int32_t kGUIMIDILearn = 520;
constexpr int32_t kHideTooltips = 521;
constexpr int32_t kGUIDisableTooltips = 522;
constexpr int32_t kGUIAbout = 523;
constexpr int32_t kGUISetup = 524;
constexpr int32_t kGUIMode = 525;
constexpr int32_t kGUIABMenu = 526;
constexpr int32_t kGUIABMenuAlt = 527;
constexpr int32_t kGUICopyTo = 528;
constexpr int32_t kGUIPresetName = 529;
constexpr int32_t kGUIPresetPrev = 530;
constexpr int32_t kGUIPresetNext = 531;
constexpr int32_t kGUISave = 532;
constexpr int32_t kGUILoad = 533;
constexpr int32_t kGUISetupPage = 534;
constexpr int32_t kGUIPrefsChange = 535;
constexpr int32_t kGUIFrame = 536;

} // namespace midiclient::gui
