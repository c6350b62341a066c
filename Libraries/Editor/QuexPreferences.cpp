/*
 * Builds a scrolling page once, in the constructor, and afterwards draws a bracket beside each
 * section from stored heights. The constructor adds one entry to sectionHeights per section while
 * it places labels and rows; draw walks that list with the same kSectionGap, so layout and drawing
 * must change together. Scrolling reaches the brackets through bracketOffset, which
 * applyPendingVerticalScroll moves. The wheel and hit-test overrides put a table inside the page
 * ahead of the page itself.
 */
#include "Libraries/Editor/QuexPreferences.h"

#include <algorithm>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/nTable.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

std::vector<std::string> QuexPreferences::splitNames(const char* text, int count) {
    std::vector<std::string> names(std::size_t(std::max(count, 0)));
    const std::string all = text ? text : "";
    std::size_t start = 0;
    // The separator is two characters, a backslash and the letter n, so start steps over both.
    // With One\nTwo and count 3, cut is 3, start becomes 5, the second piece runs to the end and
    // the third name stays empty. Pieces beyond count are dropped.
    for (int k = 0; k < count && start <= all.size() && text; ++k) {
        const std::size_t cut = all.find("\\n", start);
        names[std::size_t(k)] = all.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        if (cut == std::string::npos) break;
        start = cut + 2;
    }
    return names;
}

QuexPreferences::QuexPreferences(const CRect& rect, CFrame* container, CControlListener* listener, QuexEd* editor,
                                 const TTFont* font, const char* pageNames, int numPages)
    : nScrollBox(rect, container, long(TagDictionary::instance().indexOf("kGUIPrefsChange")), listener, false, true),
      editor(editor), font(font) {
    setMargins(0, kMargin, 0, kMargin);
    const std::vector<std::string> names = splitNames(pageNames, numPages);
    GlobalPreferences* prefs = editor ? editor->preferences() : nullptr;
    const int n = prefs ? prefs->getNumEntries() : 0;
    // Children are placed in the page's own coordinates.
    double y = kMargin, h = 0, rowTop = y;
    int previous = -1;
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const int page = int(prefs->getPage(i));
        // A change of page number opens a section, so entries of one page must be adjacent; coming
        // back to an earlier page would open it again. An entry whose page is out of range opens
        // none and its row continues below the current ones.
        if ((!any || page != previous) && page >= 0 && page < numPages) {
            y += h + (page != 0 ? kSectionGap : 0);
            h = editor->getPreferencePageHeight(page);
            sectionHeights.push_back(float(h));
            const std::string& name = names[std::size_t(page)];
            // splitNames has used up each backslash followed by n, so one still found here splits
            // the title into two lines that meet at the section's middle.
            const std::size_t slash = name.find('\\');
            const double mid = y + h / 2;
            if (slash != std::string::npos) {
                addLabel(CRect(kLabelLeft, mid - 18, kLabelLeft + kLabelWidth, mid), name.substr(0, slash));
                addLabel(CRect(kLabelLeft, mid, kLabelLeft + kLabelWidth, mid + 18), name.substr(slash + 1));
            } else {
                addLabel(CRect(kLabelLeft, y, kLabelLeft + kLabelWidth, y + h), name);
            }
            previous = page;
            any = true;
            // Centres the block of rows in the section: three rows of 22 in a height of 100 start
            // (100 - 66) / 2 = 17 below y.
            rowTop = y + (h - double(kRowHeight) * prefs->countOnPage(page)) / 2;
        }
        const CRect r(kControlLeft, rowTop, kControlLeft + kControlWidth, rowTop + kRowHeight);
        // A null control takes no space: rowTop moves only after a view is added.
        if (CView* control = editor->createPreferenceControl(i, r, this, editor->firstPreferenceTag() + i, container,
                                                             kColonX)) {
            addView(control);
            rowTop += kRowHeight;
        }
    }
    if (numPages > 0 && editor) {
        y += h + kSectionGap;
        h = editor->getPreferencePageHeight(numPages - 1);
        sectionHeights.push_back(float(h));
        addLabel(CRect(kLabelLeft, y, kLabelLeft + kLabelWidth, y + h), names.back());
        editor->getAboutText(this, CRect(kControlLeft, y, kControlLeft + kControlWidth, y + kRowHeight));
    }
}

void QuexPreferences::addLabel(const CRect& r, const std::string& text) {
    addView(new CStaticTextLabel(r, text.c_str(), font, 2, 18, 0xFFBE8F57));
}

void QuexPreferences::draw(CDrawContext* context) {
    nScrollBox::draw(context);
    auto* gl = dynamic_cast<CGLContext*>(context);
    if (!gl) return;
    // The page's own corner and the first section's top, in frame coordinates.
    CPoint corner(size.left, size.top);
    localToFrame(corner);
    const double top = corner.v, bottom = top + size.getHeight();
    // The upright stands midway between the labels' right edge and the controls: (16 + 112 + 160)
    // / 2 = 144, with arms reaching to 160.
    const double x = corner.h + (kLabelLeft + kLabelWidth + kControlLeft) / 2, arm = corner.h + kControlLeft;
    auto clip = [&](double v) { return std::clamp(v, top, bottom); };
    context->setFrameColor(CColor{22, 46, 64, 255});
    double start = top + kMargin + bracketOffset;
    std::vector<CPoint> lines;
    for (float g : sectionHeights) {
        if (start + g >= top && start <= bottom) {
            // An arm is drawn only where the section's real edge is in view, while the upright is
            // clipped. On a page from 0 to 100, a section from -20 to 40 gets an upright from 0 to
            // 40 and only the lower arm.
            if (start > top) {
                lines.emplace_back(x, start);
                lines.emplace_back(arm, start);
            }
            lines.emplace_back(x, clip(start));
            lines.emplace_back(x, clip(start + g));
            if (start + g < bottom) {
                lines.emplace_back(x, clip(start + g));
                lines.emplace_back(arm, clip(start + g));
            }
        }
        start += g + kSectionGap;
    }
    if (!lines.empty()) gl->drawLines(lines.data(), int(lines.size() / 2));
}

bool QuexPreferences::tableAt(const CPoint& where) const {
    CView* v = nScrollBox::getViewAt(where, true);
    return v && v != this && dynamic_cast<nTable*>(v);
}

bool QuexPreferences::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                              const long& buttons) {
    if (!tableAt(where)) return nScrollBox::onWheel(where, axis, distance, buttons);
    // Over a table the table scrolls, not the page.
    wheelForwarding = true;
    const bool r = nPage::onWheel(where, axis, distance, buttons);
    wheelForwarding = false;
    return r;
}

bool QuexPreferences::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    // A wheel event without an axis counts as vertical. The flag stays down only when the page
    // itself can scroll and no table is under the pointer.
    if (!tableAt(where) && (hEnabled || vEnabled)) return onWheel(where, kMouseWheelAxisY, distance, buttons);
    if (hidden) return false;
    wheelForwarding = true;
    const bool r = onWheel(where, kMouseWheelAxisY, distance, buttons);
    wheelForwarding = false;
    return r;
}

CView* QuexPreferences::getViewAt(const CPoint& where, bool deep) const {
    // Searches deep whatever the caller asked, so a table is found even by a shallow query and
    // wins over the scroll bar strips tested next.
    CView* found = nPage::getViewAt(where, true);
    if (found && dynamic_cast<nTable*>(found)) return found;
    if ((hBarShown && where.v > size.bottom - barThickness) || (vBarShown && where.h > size.right - barThickness))
        return const_cast<QuexPreferences*>(this);
    return nPage::getViewAt(where, deep);
}

void QuexPreferences::applyPendingVerticalScroll(CDrawContext* context) {
    // The base keeps its last move until the next request: add it only once.
    const bool pending = pendingYFlag.isSet();
    // pending is read before this call, so the test below does not depend on what the base does to
    // the flag.
    nScrollBox::applyPendingVerticalScroll(context);
    if (pending) bracketOffset += lastVerticalMove;
}

void QuexPreferences::valueChanged(CControl* control) {
    if (editor) editor->preferenceChanged(control);
}
