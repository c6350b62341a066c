// The "+" marker under a table's last row that opens the insert menu.
// UI thread and the drawing thread, under the view lock.
#pragma once

#include "Libraries/Widgets/Labels.h"

class nTableInsert : public CStaticTextLabel {
public:
    nTableInsert(const VSTGUI::CRect& size, const TTFont* font);
    bool isTypeOf(const char* type) const override;
};
