/*
 * Carries out the script lines that change editor state directly: view settings, the table
 * selection, the macro learn target and a hold on the tuning table's lock. The entry point first
 * tells the caller whether the line is one of its own, then applies it or returns an error text.
 * The lock hold lives in one static object, so it lasts across script lines until an unlock,
 * another lock or the end of the process. Everything except unlock needs an open editor.
 */
#include "platform/gui/CFrame.h"
#include "tools/editor-snapshot/DriverEditorState.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tools/editor-snapshot/DriverSession.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/views/TuningTable.h"
#include "tuning-source/editor/layout/EditorRelayout.h"

namespace zdriver {

namespace {

// Holds the tuning table's critical section on a thread of its own until told
// to let go: the table's mutex is recursive, so the UI thread cannot stand in.
class TableHolder {
public:
    // Destroying a std::thread that is still joinable ends the process, so a hold left over at
    // exit is let go first.
    ~TableHolder() { unlock(); }
    // Returns only once the worker owns the table. The caller must not own the table itself, or
    // the worker could never get it and this wait would not end. The table has to outlive the
    // hold, as the worker keeps a reference to it.
    void lock(zirade::TuningTable& table) {
        unlock();
        std::unique_lock<std::mutex> guard(m);
        // Both flags are reset before the worker starts: an old held would end the wait below too
        // early, and an old release would make the worker let go at once.
        held = false;
        release = false;
        worker = std::thread([this, &table] {
            std::lock_guard<PlugBaseMutex> tableLock(table);
            std::unique_lock<std::mutex> g(m);
            held = true;
            cv.notify_all();
            // Waiting gives up m but not the table, so unlock() can set the flag while the table
            // stays held.
            cv.wait(g, [this] { return release; });
        });
        cv.wait(guard, [this] { return held; });
    }
    void unlock() {
        if (!worker.joinable()) return;
        {
            // The guard's scope ends before the join, because the worker needs m to wake up and
            // finish. Once the join returns, the table has been released.
            std::lock_guard<std::mutex> guard(m);
            release = true;
        }
        cv.notify_all();
        worker.join();
    }
    bool isLocked() const { return worker.joinable(); }

private:
    std::thread worker;
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
};

TableHolder& holder() {
    static TableHolder h;
    return h;
}

// Accepts a whole decimal number, so "12x" fails. The empty test is needed because strtol stops at
// the terminator there too, and values too large for long are clamped, not refused.
bool number(const std::string& text, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && !*end;
}

bool setView(zirade::ViewSettings& v, const std::string& key, long value) {
    // Pointers to members tie each script name to its setting, so a new setting needs only a table
    // row. Values are not range-checked; for the flags, any non-zero number means true.
    struct Int { const char* name; std::atomic<int> zirade::ViewSettings::*field; };
    struct Bool { const char* name; std::atomic<bool> zirade::ViewSettings::*field; };
    static const Int ints[] = {{"uiPage", &zirade::ViewSettings::uiPage},
                               {"uiCreatorDisplay", &zirade::ViewSettings::uiCreatorDisplay},
                               {"uiGraphDisplay", &zirade::ViewSettings::uiGraphDisplay},
                               {"harmonicType", &zirade::ViewSettings::harmonicType},
                               {"selectedMacro", &zirade::ViewSettings::selectedMacro},
                               {"uiLayoutMode", &zirade::ViewSettings::uiLayoutMode},
                               {"tableMode", &zirade::ViewSettings::tableMode},
                               {"valueDisplay", &zirade::ViewSettings::valueDisplay},
                               {"intervalMeasure", &zirade::ViewSettings::intervalMeasure},
                               {"snapSource", &zirade::ViewSettings::snapSource},
                               {"labelDisplay", &zirade::ViewSettings::labelDisplay},
                               {"refLabelDisplay", &zirade::ViewSettings::refLabelDisplay},
                               {"circleGraphInner", &zirade::ViewSettings::circleGraphInner}};
    static const Bool bools[] = {{"showPlayedHarmonics", &zirade::ViewSettings::showPlayedHarmonics},
                                 {"showSelectedHarmonics", &zirade::ViewSettings::showSelectedHarmonics},
                                 {"showHarmonicsOctaveReduced", &zirade::ViewSettings::showHarmonicsOctaveReduced},
                                 {"showScaleMacros", &zirade::ViewSettings::showScaleMacros},
                                 {"showSmallTuningLine", &zirade::ViewSettings::showSmallTuningLine},
                                 {"alwaysSnap", &zirade::ViewSettings::alwaysSnap}};
    for (const Int& i : ints)
        if (key == i.name) {
            (v.*(i.field)).store(int(value));
            return true;
        }
    for (const Bool& b : bools)
        if (key == b.name) {
            (v.*(b.field)).store(value != 0);
            return true;
        }
    return false;
}

} // namespace

// Needs at least one word in w. When handled comes back false, the return value is false too but
// error is untouched, so handled must be checked first.
bool editorStateLine(Session& s, const std::vector<std::string>& w, bool& handled, std::string& error) {
    const std::string& op = w[0];
    const bool table = w.size() == 2 && w[1] == "table";
    handled = op == "view" || op == "select" || op == "learn" || ((op == "lock" || op == "unlock") && table);
    if (!handled) return false;
    auto* ed = s.open ? dynamic_cast<zirade::PlugEd*>(s.editor) : nullptr;
    // Handled before the editor check, so a hold can be dropped even after the editor has closed.
    if (op == "unlock") {
        holder().unlock();
        return true;
    }
    if (!ed) {
        error = "the editor is closed";
        return false;
    }
    if (op == "learn") {
        long n;
        if (w.size() != 2 || !number(w[1], n)) {
            error = "learn N";
            return false;
        }
        static_cast<zirade::Plug&>(ed->engine()).midi().setMacroLearnTarget(int(n));
        return true;
    }
    auto* tuningTable = ed->tuningTable<zirade::TuningTable>();
    if (op == "lock" || op == "select") {
        if (!tuningTable) {
            error = "the layout has no tuning table";
            return false;
        }
        if (op == "lock") {
            holder().lock(*tuningTable);
            return true;
        }
        if (w.size() < 2) {
            error = "select STEP...";
            return false;
        }
        // As a click would: table changes happen under the view lock.
        std::unique_lock<VSTGUI::ViewLock> viewHold;
        // Without a frame the lock object stays empty; otherwise it is held until the function
        // returns, on the error path too.
        if (VSTGUI::CFrame* f = tuningTable->getFrame()) viewHold = std::unique_lock<VSTGUI::ViewLock>(f->viewLock());
        tuningTable->clearSelection();
        for (size_t i = 1; i < w.size(); ++i) {
            long step;
            if (!number(w[i], step)) {
                error = "select STEP...: not a number: " + w[i];
                return false;
            }
            // Negative steps are skipped, so "select -1" just clears the selection. A bad word
            // further on leaves the earlier steps selected.
            if (step >= 0) tuningTable->setStepSelected(int(step), true);
        }
        // Emptied last, so the log starts blank after the selection changes made here.
        tuningTable->callLog().clear();
        return true;
    }
    if (w.size() < 2) {
        error = "view KEY=VALUE...";
        return false;
    }
    // Settings are applied one by one, so those before a bad entry stay changed. "uiPage=2" splits
    // at the first '=' into the key uiPage and the value 2.
    for (size_t i = 1; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        long value;
        // MIDI files waiting in the drop list, as the conversion part reports them.
        if (eq != std::string::npos && w[i].substr(0, eq) == "dropList" && number(w[i].substr(eq + 1), value)) {
            // This key goes to the relayout part instead of the view settings, so it is caught
            // before the name lookup, which would refuse it.
            ed->relayoutPart().setMidiFilesDropped(value != 0);
            continue;
        }
        if (eq == std::string::npos || !number(w[i].substr(eq + 1), value) ||
            !setView(ed->viewSettings(), w[i].substr(0, eq), value)) {
            error = "view KEY=VALUE...: no view setting " + w[i];
            return false;
        }
    }
    return true;
}

} // namespace zdriver
