// The settings page of a macro type that takes steps dragged from the
// tuning table (Randomise and Snap to ratio): a drop switches the selected
// macro to its "select steps" mode and gives it the dropped steps, in one
// group entry. UI thread (drawn under the view lock).
#pragma once

#include <memory>

#include "Libraries/Widgets/nPage.h"
#include "tuning-source/views/MacroEntryPort.h"
#include "tuning-source/views/TuningTableDrag.h"

namespace zirade {

class EngineFace;

class MacroStepDragPage : public nPage {
public:
    MacroStepDragPage(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber,
                      VSTGUI::CColor fill, EngineFace* engine, VSTGUI::CControlListener* listener);

    bool isTypeOf(const char* type) const override;

    EngineFace* getEngine() const { return engine; }
    VSTGUI::CControlListener* getListener() const { return listener; }

    MacroEntryPort& port() { return *port_; }
    void setEntryPort(std::unique_ptr<MacroEntryPort> port);

    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;

private:
    EngineFace* engine;
    VSTGUI::CControlListener* listener;
    std::unique_ptr<MacroEntryPort> port_;
    TuningTableDragState drag_;
};

} // namespace zirade
