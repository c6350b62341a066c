/*
 * Reads the library's connection state into two flags and turns these into the text and colour of
 * the status strip. readLinkState takes the sample; ConnectionStatus::update compares it with the
 * last one and hands text and colour to the line when they differ or a write is forced.
 */
#include "midi-client/editor/ConnectionStatus.h"

#include "midi-client/engine/LibraryClient.h"

namespace midiclient {

LinkState readLinkState(const LibraryClient* client) {
    const bool connected = clientHasMaster(client);
    return {connected, connected ? clientMasterIsBypassed(client) : true};
}

StatusLine::StatusLine(const VSTGUI::CRect& size, long tag, const TTFont* font)
    : nToolTips(size, tag, font, kInitialColour) {
    setShowIcon(false);
    setTextAlignment(1);
}

void StatusLine::showStatus(const char* text, uint32_t c) {
    colour = c;
    setTipText(text);
}

const char* ConnectionStatus::textOf(LinkState s) {
    if (!s.connected) return "DISCONNECTED";
    return s.masterBypassed ? "CONNECTED (MASTER BYPASSED)" : "CONNECTED";
}

uint32_t ConnectionStatus::colourOf(LinkState s) {
    return s.connected && !s.masterBypassed ? kLiveColour : kWarningColour;
}

bool ConnectionStatus::update(LinkState s, bool force) {
    const bool changed = s.connected != last_.connected || s.masterBypassed != last_.masterBypassed;
    // Stored before the strip is tested, so a change that arrives without a strip is not seen as
    // new later; a forced update shows it then.
    last_ = s;
    if (!line_ || !(changed || force)) return false;
    line_->showStatus(textOf(s), colourOf(s));
    return true;
}

} // namespace midiclient
