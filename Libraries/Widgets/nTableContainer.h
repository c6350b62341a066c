// The frame a layout places a table in: the band behind the column headings,
// the headings themselves, and columns added together with their heading.
// Resizes wait for the next drawing pass. UI thread and the drawing thread,
// under the view lock.
#pragma once

#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/iControl.h"

class CDIB;
class nTable;
class nTableHeading;

namespace VSTGUI {
class CControlListener;
}

// Combines a view container with the control interface, so a layout can address it by tag. The
// table is set from outside, and headings must be kept in column order, because one index is used
// for both.
class nTableContainer : public CGViewContainer, public iControl {
public:
    // The headingListener is handed to the headings created later. The font pointer is stored as
    // it is and used for measuring and drawing, so the font must outlive this view.
    nTableContainer(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                    VSTGUI::CControlListener* headingListener, const TTFont* font, float bandHeight, float headingTop,
                    VSTGUI::CColor bandColour);
    ~nTableContainer() override;

    // Also the place where a waiting resize takes effect, before anything is painted.
    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    bool checkUpdate(const VSTGUI::CRect& updateRect) const override;
    // Until the next drawing pass the inherited size member keeps its old value. Code in this
    // class that needs the requested size must read deferredSize.
    void setViewSize(const VSTGUI::CRect& r, bool invalidate) override;
    void setViewSize(const VSTGUI::CRect& r) override { setViewSize(r, true); }
    // Both getters return the requested size, not the one last drawn, so a caller that sets a size
    // and reads it back sees its own value.
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& r) const override { return r = deferredSize; }
    VSTGUI::CRect getViewSize() const override { return deferredSize; }
    void setDirty(bool v = true) override { CGViewContainer::setDirty(v); }
    void setMouseableArea(const VSTGUI::CRect& r) override { CGViewContainer::setMouseableArea(r); }
    void setBackground(VSTGUI::CBitmap* b) override { VSTGUI::CView::setBackground(b); }
    // The tag comes from the iControl side and is the one given to the constructor.
    long getTag() const override { return tag; }
    float getValue() const override { return value; }
    bool isTypeOf(const char* type) const override;

    // The tagBase goes to the table with the column, while headingTag belongs to the heading and
    // is what findHeadingByTag looks for. The active flag is for the heading alone.
    virtual void addValueColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase, bool readOnly,
                                           uint32_t colour, uint32_t unitColour, int align, bool tagPerRow,
                                           bool active, long headingTag);
    virtual void addSelectorColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                              bool readOnly, uint32_t colour, int align, bool tagPerRow, bool active,
                                              long headingTag);
    virtual void addNamedValueColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                                bool readOnly, uint32_t colour, int align, bool tagPerRow, bool active,
                                                long headingTag);
    virtual void addRowNumberColumnWithHeading(const char* heading, int pos, float x, float w, uint32_t colour,
                                               int align, int kind, bool active, long headingTag);
    virtual void addTextColumnWithHeading(const char* heading, int pos, float x, float w, uint32_t colour, int align,
                                          const char* text, bool tagPerRow, bool active, long headingTag);
    // Toggle and link columns have no alignment of their own: their headings are centred.
    virtual void addToggleColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                            bool readOnly, uint32_t colour, uint32_t second, bool tagPerRow,
                                            bool active, long headingTag);
    virtual void addLinkColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase, bool readOnly,
                                          uint32_t colour, uint32_t second, bool tagPerRow, bool active,
                                          long headingTag);
    virtual void addMenuColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                          const char* entries, uint32_t colour, int align, bool tagPerRow,
                                          bool active, long headingTag);
    virtual void addKickButtonColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                                const char* text, uint32_t colour, int align, bool tagPerRow,
                                                bool active, long headingTag);
    // Later columns and headings move down by one index, so positions kept by a caller must be
    // adjusted.
    virtual void removeColumnWithHeading(int column);
    // Sets the column and its heading together; setHeadingGeometry alone would leave the cells
    // where they were.
    virtual void setColumnGeometry(int column, float x, float width);
    // The direction picks the glyph of the sort mark. The rows themselves are not reordered here.
    virtual void setSortColumn(int column, bool direction);
    // Stores the pointer without taking a reference, and the destructor does not release it. Call
    // it before adding columns or headings.
    virtual void setTable(nTable* t) { table = t; }
    virtual nTable* getTable() const { return table; }
    virtual void setHeadingTextAt(int position, const char* text);
    virtual nTableHeading* findHeadingByTag(long tag) const;
    virtual int getColumnCount() const;
    virtual void setHeadingGeometry(int position, float x, float width);
    // The public way to add a heading without a column; used so, it shifts heading positions
    // against column positions.
    virtual void addHeading(const char* text, int position, float x, float width, bool active, long tag, int align,
                            uint32_t colour);
    virtual void drawHeadingBand(VSTGUI::CDrawContext* context);

    // The pointers are borrowed: a caller that keeps one past a column removal needs its own
    // reference.
    const std::vector<nTableHeading*>& getHeadings() const { return headings; }

protected:
    VSTGUI::CControlListener* headingListener;
    // Null until setTable; the column and geometry methods return early while it is.
    nTable* table = nullptr;
    const TTFont* font;
    std::vector<nTableHeading*> headings; // each holds one reference of its own
    float bandHeight, headingTop;
    VSTGUI::CColor bandColour;
    // Owned bitmap, made on first drawing and dropped on a resize or a change of display scale.
    CDIB* band = nullptr;
    // The size last asked for. It differs from the inherited size only while sizePending is set.
    VSTGUI::CRect deferredSize;
    bool sizePending = false;
};
