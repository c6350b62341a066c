// The preset menu and its sub-menus, one per preset folder: each remembers
// the folder its entries stand for. nQuexPresetSubMenu is the invisible
// anchor the layouts place over the preset area. UI thread, under the view lock.
#pragma once

#include <string>

#include "platform/gui/COptionMenu.h"

class CPresetSubMenu : public VSTGUI::COptionMenu {
public:
    CPresetSubMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                   VSTGUI::CBitmap* background = nullptr, long style = 0)
        : COptionMenu(size, listener, tag, background, nullptr, style) {}

    void setFolder(const std::string& f) { folder = f; }
    const std::string& getFolder() const { return folder; }
    virtual void setPresetName(const char*) {}
    // This menu or the first sub-menu, depth first, whose folder is the text.
    CPresetSubMenu* findSubMenu(const std::string& folderText);
    bool isTypeOf(const char* type) const override;

protected:
    std::string folder;
};

class nQuexPresetSubMenu : public CPresetSubMenu {
public:
    using CPresetSubMenu::CPresetSubMenu;
    void draw(VSTGUI::CDrawContext*) override { setDirty(false); }
};
