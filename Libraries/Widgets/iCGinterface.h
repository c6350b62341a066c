// Face of the framework's frames and containers: their child views, walked by
// the editor's control collection. UI thread, under the view lock.
#pragma once

#include <vector>

namespace VSTGUI {
class CView;
}

class iCGinterface {
public:
    virtual ~iCGinterface() = default;
    virtual const std::vector<VSTGUI::CView*>& getChildList() const = 0;
};
