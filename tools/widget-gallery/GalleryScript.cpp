/*
 * Carries out the script commands that act on views directly and writes what follows from them to
 * the transcript. stateCommand interprets the words and, after changing a view under the lock or
 * running a pass, calls observe, which compares the frame's focus, open entry and pointer records
 * with those remembered in Watch. The same Watch has to be handed in throughout a script, or
 * changes already printed would be printed again. dumpTree gives the whole tree as text, and the
 * dump command copies it line by line.
 */
#include "tools/widget-gallery/GalleryScript.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/CTextEdit.h"
#include "tools/widget-gallery/Fixture.h"
#include "tools/widget-gallery/GalleryTables.h"

using namespace VSTGUI;

namespace gallery {

namespace {

// Writes a parent before its children, indented by two spaces a level. A view that is not a
// control shows tag=-1 and has no value field.
void dumpInto(const CViewContainer* c, int depth, std::string& out, const Gallery& g) {
    for (const CView* v : c->getChildren()) {
        if (isFrameInternal(v)) continue;
        const CRect& r = v->getViewSize();
        // snprintf cuts off whatever exceeds this buffer. Names and texts, which may be of any
        // length, are therefore appended to the string directly.
        char line[768];
        auto* ctl = dynamic_cast<const CControl*>(v);
        std::snprintf(line, sizeof line, "%*s%s %g %g %g %g tag=%ld", depth * 2, "", viewdump::className(v).c_str(),
                      double(r.left), double(r.top), double(r.right), double(r.bottom), ctl ? ctl->getTag() : -1L);
        out += line;
        if (!v->isVisible()) out += " hidden";
        // The map goes from name to view, so it is searched for each view; a view registered under
        // two names shows both.
        for (auto& [name, view] : g.named)
            if (view == v) out += " name=" + name;
        if (ctl) {
            std::snprintf(line, sizeof line, " value=%g", double(ctl->getValue()));
            out += line;
        }
        const char* text = nullptr;
        if (auto* e = dynamic_cast<const CTextEdit*>(v)) text = e->getText();
        else if (auto* tip = dynamic_cast<const nToolTips*>(v)) text = tip->getTipText();
        else if (auto* l = dynamic_cast<const CStaticTextLabel*>(v)) text = l->getText();
        if (text) out += std::string(" text=\"") + text + "\"";
        out += dumpSuffix(v);
        out += "\n";
        if (auto* sub = dynamic_cast<const CViewContainer*>(v)) dumpInto(sub, depth + 1, out, g);
    }
}

// Answers -1 for a null view as well as for one that is not a control.
long tagOf(CView* v) {
    auto* c = dynamic_cast<CControl*>(v);
    return c ? c->getTag() : -1;
}

} // namespace

std::string dumpTree(const Gallery& g) {
    std::string out;
    dumpInto(g.frame, 0, out, g);
    return out;
}

// The order is fixed: close, focus, open. Moving from the entry with tag 3 to the one with tag 4
// thus prints "entry close 3", then any focus change, then "entry open 4" with its text.
void observe(Gallery& g, Watch& w) {
    CView* f = g.frame->getFocusView();
    CView* e = g.frame->getOpenEntry();
    if (w.entry && w.entry != e) g.transcript.add("entry close " + std::to_string(tagOf(w.entry)));
    if (f != w.focus) g.transcript.add(f ? "focus " + std::to_string(tagOf(f)) : "focus none");
    if (e && e != w.entry) {
        auto* te = dynamic_cast<CTextEdit*>(e);
        g.transcript.add("entry open " + std::to_string(tagOf(e)) + " \"" + (te ? te->getEntryText() : "") + "\"");
    }
    w.focus = f;
    w.entry = e;
    if (!w.pointerEvents) return;
    // w.pointer is the index of the first unprinted record, so the list may only grow between
    // calls. With 5 records and an index of 3, records 3 and 4 are printed and the index ends at
    // 5.
    for (; w.pointer < w.pointerEvents->size(); ++w.pointer) {
        const std::string& p = (*w.pointerEvents)[w.pointer];
        // "cursor 2" is printed unchanged, while "hide" becomes "pointer hide".
        g.transcript.add(p.rfind("cursor ", 0) == 0 ? p : "pointer " + p);
    }
}

// w needs at least the command word, since w[0] is read unchecked. err is set only along with Bad;
// NotOne means the word is not a command handled here and nothing was done.
StateResult stateCommand(Gallery& g, const std::vector<std::string>& w, Watch& watch, bool otherThread,
                         std::string& err) {
    const std::string& op = w[0];
    if (op == "set" || op == "size" || op == "hide" || op == "disable" || op == "text") {
        if (w.size() < 3) {
            err = op + " NAME ...";
            return StateResult::Bad;
        }
        auto it = g.named.find(w[1]);
        if (it == g.named.end()) {
            err = "no view named " + w[1];
            return StateResult::Bad;
        }
        CView* v = it->second;
        if (op == "text") {
            if (auto* q = dynamic_cast<QuexTextLabel*>(v)) {
                // Nothing has changed yet, so the same command can be given again with otherThread
                // set.
                if (!otherThread) return StateResult::OtherThread;
                // A hand-over setter: from another thread, as the table workers do.
                std::string t = w[2];
                // The text is captured by value, and the join makes sure the setter has returned
                // before Done is answered. This branch leaves before the view lock is taken below.
                std::thread other([q, t] { q->setPendingText(t.c_str()); });
                other.join();
                return StateResult::Done;
            }
        }
        // Held until the block returns, so observe sees the state this command left. The pass
        // command stays outside the block, as runPass takes this lock itself.
        std::lock_guard<ViewLock> lock(g.frame->viewLock());
        if (op == "set") {
            if (auto* c = dynamic_cast<CControl*>(v)) c->setValue(float(std::atof(w[2].c_str())));
            else if (auto* i = dynamic_cast<iControl*>(v)) i->setValue(float(std::atof(w[2].c_str()))); // pages
        } else if (op == "size") {
            if (w.size() != 6) {
                err = "size NAME L T R B";
                return StateResult::Bad;
            }
            v->setViewSize(CRect(float(std::atof(w[2].c_str())), float(std::atof(w[3].c_str())),
                                 float(std::atof(w[4].c_str())), float(std::atof(w[5].c_str()))));
            // The mouse area is set along with the bounds, so that the two agree after a resize.
            v->setMouseableArea(v->getViewSize());
        } else if (op == "hide") {
            // Only the word 0 shows the view; any other word hides it.
            const bool h = w[2] != "0";
            if (auto* box = dynamic_cast<CGViewContainer*>(v)) box->setHidden(h);
            else v->setVisible(!h);
        } else if (op == "disable") {
            if (!setViewDisabled(v, w[2] != "0")) {
                err = w[1] + " cannot be disabled";
                return StateResult::Bad;
            }
        } else if (op == "text") {
            if (auto* tip = dynamic_cast<nToolTips*>(v)) tip->setTipText(w[2].c_str());
            else if (auto* l = dynamic_cast<CStaticTextLabel*>(v)) l->setText(w[2].c_str());
            else if (auto* e = dynamic_cast<CTextEdit*>(v)) e->setText(w[2].c_str());
        }
        observe(g, watch);
        return StateResult::Done;
    }
    if (op == "pass") {
        runPass(g);
        observe(g, watch);
        return StateResult::Done;
    }
    if (op == "drop") {
        // The answer of the next drag: 0 nothing dropped, 1 moved, 2 copied.
        if (w.size() != 2 || (w[1] != "0" && w[1] != "1" && w[1] != "2")) {
            err = "drop 0|1|2";
            return StateResult::Bad;
        }
        // The check above lets only the single digits 0 to 2 through. Answers are appended, so
        // several drop commands can be given ahead of their drags.
        g.drags.answers.push_back(std::atoi(w[1].c_str()));
        return StateResult::Done;
    }
    if (op == "dump") {
        // Split up so that each line becomes an entry of its own in the transcript.
        std::istringstream lines(dumpTree(g));
        for (std::string l; std::getline(lines, l);) g.transcript.add(l);
        return StateResult::Done;
    }
    return StateResult::NotOne;
}

} // namespace gallery
