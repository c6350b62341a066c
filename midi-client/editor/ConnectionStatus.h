// The connection status line: whether a tuning source publishes to the
// library and whether it is bypassed, shown in the strip of the element
// "ConnectionInfoText". Computed on every idle tick without allocation; the
// strip is written only when the state changes or a write is forced.
// UI thread (or the idle work under the view lock).
#pragma once

#include <cstdint>

#include "Libraries/Widgets/nToolTips.h"

namespace midiclient {

struct LibraryClient;

struct LinkState {
    bool connected = false;
    bool masterBypassed = true;
};

// connected: a library client, the master table and a master that answers;
// masterBypassed: the master's answer (true when it cannot be asked).
LinkState readLinkState(const LibraryClient* client);

// The strip of the status line: a tooltip bar whose text colour the status sets.
class StatusLine : public nToolTips {
public:
    static constexpr uint32_t kInitialColour = 0xFF481313;
    StatusLine(const VSTGUI::CRect& size, long tag, const TTFont* font);
    virtual void showStatus(const char* text, uint32_t colour);
};

class ConnectionStatus {
public:
    static constexpr uint32_t kWarningColour = 0x8B3A0F;
    static constexpr uint32_t kLiveColour = 0x28684B;

    static const char* textOf(LinkState s);
    static uint32_t colourOf(LinkState s);

    // The strip to write (null: none, as while the window is closed).
    void setLine(StatusLine* line) { line_ = line; }
    StatusLine* line() const { return line_; }
    // Shows s when it differs from the state last shown, or when forced;
    // the state is remembered even without a strip. True when written.
    bool update(LinkState s, bool force);
    LinkState lastShown() const { return last_; }

private:
    StatusLine* line_ = nullptr;
    LinkState last_{false, false};
};

} // namespace midiclient
