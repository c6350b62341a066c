// The keyboard's map editing: its context menu (94000, sub-menu 94001) and
// the choices made in it, and drags of one .kbm file or of tuning-table rows
// onto the keys. Every change is an entry posted through the port; the
// keyboard learns of the result through the editor's refresh requests.
// UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VSTGUI {
class CDragContainer;
class COptionMenu;
}

namespace zirade {

class KeyboardPort;

class KeyboardMapEdit {
public:
    enum DragKind : int { kNothing = -1, kOneKbm = 0, kRows = 3 };
    static constexpr long kMenuTag = 94000;
    static constexpr long kStepMenuTag = 94001;

    explicit KeyboardMapEdit(KeyboardPort& port) : port(port) {}

    // Empties and fills the menu and its step sub-menu for the key.
    void buildMenu(VSTGUI::COptionMenu& menu, VSTGUI::COptionMenu& stepMenu, int key);
    // A choice: tag 94000 with the entry's text, or 94001 with the step entry's index.
    void choose(long tag, long index, const char* text);

    // The drag handlers; answer the CView drop codes.
    long dragEnter(VSTGUI::CDragContainer* drag);
    // The key under the pointer (-1 none); true when the preview changed.
    long dragOver(int key, bool& previewChanged);
    void dragLeave();
    bool drop(VSTGUI::CDragContainer* drag, bool alt);

    int menuKey = -1;
    int dropKey = -1;
    int dragKind = kNothing;
    std::vector<int32_t> dragSteps;

private:
    KeyboardPort& port;
};

} // namespace zirade
