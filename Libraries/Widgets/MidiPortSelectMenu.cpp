/*
 * Keeps a port menu's entries, check mark and title in step with a port list. Entry 0 is the none
 * text; if there are ports, entry 1 is a separator and port i is entry i + 2. Selecting by name
 * rebuilds the list, matches the name and passes the entry number to setValue, then to the
 * listener. setValue builds the title on the heap and swaps it into pendingText, where draw picks
 * it up and frees it.
 */
#include "Libraries/Widgets/MidiPortSelectMenu.h"

#include <cassert>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/TextFit.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CFrame.h"
#include "platform/midi/PortNameMatch.h"

using namespace VSTGUI;

MidiPortSelectMenu::MidiPortSelectMenu(const CRect& size, CControlListener* l, long t, const TTFont* f,
                                       MidiPortSource* source, std::function<std::string()> current,
                                       const char* none)
    : nOptionMenu(size, l, t, f, 0, 0xFF8BAFC6, widgets::standardFontSize, kMenuCheckCurrent | kMenuOwnChecks, nullptr,
                  0x8B3A0F, 0x5785A6, false),
      noneText(none ? none : ""), portSource(source), currentPort(std::move(current)) {
    // The list must exist first, because setValue takes the title from the entry it selects.
    rebuildPortList();
    setValue(0);
}

// Frees a title that no draw has picked up.
MidiPortSelectMenu::~MidiPortSelectMenu() { delete pendingText.exchange(nullptr); }

bool MidiPortSelectMenu::rebuildPortList() {
    // The exchange tests and claims the flag in one step, so a call that arrives during a rebuild
    // leaves without touching the entries.
    if (rebuilding.exchange(1) == 1) return false;
    looseFocus(); // an open popup closes
    // Removing the entries clears the value; a popup that is cancelled must
    // not leave the menu without one.
    const float kept = value;
    removeAllEntry();
    const std::string current = currentPort ? currentPort() : std::string();
    addEntry(noneText.c_str());
    if (current == noneText) checkEntry(0, true);
    if (portSource) {
        unsigned int count = 0;
        try {
            count = portSource->getPortCount();
        } catch (...) {
            // A source that throws here counts as having no ports, which leaves just the none
            // entry.
            count = 0;
        }
        if (count > 0) addSeparator();
        bool checked = false;
        for (unsigned int i = 0; i < count; ++i) {
            // A name that cannot be read keeps its entry, so entries stay in
            // step with the port indices.
            std::string name;
            try {
                name = portSource->getPortName(i);
            } catch (...) {
                name.clear();
            }
            if (name.empty()) name = kUnknownPort;
            addEntry(name.c_str());
            // When several ports share the current name, only the first is checked.
            if (!checked && name == current) {
                checkEntry(getNbEntries() - 1, true);
                checked = true;
            }
        }
    }
    // The number is kept, not the port behind it. Three ports make five entries, so 4 is valid;
    // with one port fewer there are four entries and 4 falls back to 0.
    value = kept >= 0 && kept < float(getNbEntries()) ? kept : 0.0f;
    rebuilding.store(0);
    return true;
}

// Rebuilding before the popup opens shows ports that came or went since the last time.
void MidiPortSelectMenu::takeFocus() {
    rebuildPortList();
    nOptionMenu::takeFocus();
}

void MidiPortSelectMenu::selectPortByName(const char* name) {
    assert(!getFrame() || getFrame()->viewLock().heldByCurrentThread());
    if (!rebuildPortList()) return;
    // A stored name may carry ALSA client numbers of an earlier session.
    std::vector<std::string> names;
    std::vector<long> items;
    // Ports start at entry 2. names and items grow together, so a match position leads back to its
    // entry: for ports A and B, B is found at 1 and items[1] is 3.
    for (long i = 2; name && i < getNbEntries(); ++i)
        if (!isSeparator(i)) {
            names.emplace_back(getEntry(i));
            items.push_back(i);
        }
    const int found = name ? sorvane::midi::matchPortName(names, name) : -1;
    const long index = found >= 0 ? items[static_cast<size_t>(found)] : 0;
    setValue(float(index));
    // The listener is also told when nothing matched and the none entry was chosen.
    if (listener) listener->valueChanged(this);
}

void MidiPortSelectMenu::requestPortByName(const std::string& name) {
    CFrame* frame = getFrame();
    if (!frame || frame->viewLock().heldByCurrentThread()) {
        selectPortByName(name.c_str());
        return;
    }
    // The queued call keeps the menu alive; dropping it unrun lets it go.
    remember();
    std::shared_ptr<MidiPortSelectMenu> keep(this, [](MidiPortSelectMenu* m) { m->forget(); });
    // name is captured by copy, since the caller's string may be gone when the call runs.
    frame->runOnUi([keep, name] { keep->selectPortByName(name.c_str()); });
}

// Selects the entry and prepares its title: at most 255 bytes, with a to z capitalised and other
// bytes unchanged, then fitted to the view width if there is a font.
void MidiPortSelectMenu::setValue(float v) {
    nOptionMenu::setValue(v);
    const char* title = getEntry(getCurrent());
    std::string upper(title ? title : "", 0, 255);
    if (upper.size() > 255) upper.resize(255);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    auto* fitted = new std::string;
    if (font) {
        TextMeasure measure{font, widgets::standardFontSize};
        nameShortened = fitWithEllipsis(measure, upper.c_str(), float(size.getWidth()), *fitted);
    } else {
        *fitted = upper;
        nameShortened = false;
    }
    // The swap hands ownership to the next draw; a title still waiting there was never shown and
    // is deleted.
    delete pendingText.exchange(fitted);
    setDirty(true);
}

void MidiPortSelectMenu::setViewSize(const CRect& rect, bool invalidate) {
    const bool newWidth = rect.getWidth() != size.getWidth();
    nOptionMenu::setViewSize(rect, invalidate);
    // The fitted text depends only on the width, so a move or new height keeps it.
    if (newWidth) MidiPortSelectMenu::setValue(value);
}

uint32_t MidiPortSelectMenu::stateColour() const {
    if (disabled) return 0xFF481313;
    return nOptionMenu::stateColour();
}

void MidiPortSelectMenu::draw(CDrawContext* ctx) {
    // Null means no new title since the last draw, and shownText is drawn again.
    if (std::string* p = pendingText.exchange(nullptr)) {
        shownText = std::move(*p);
        delete p;
    }
    ::drawText(ctx, size, font, shownText.c_str(), float(fontSize), alignment, true, stateColour(), &textCache);
    setDirty(false);
}

bool MidiPortSelectMenu::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MidiPortSelectMenu") == 0) || nOptionMenu::isTypeOf(type);
}
