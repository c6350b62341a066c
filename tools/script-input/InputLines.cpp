/*
 * Turns the words of one script line into direct calls on the frame's handlers and, for mouse,
 * wheel and key lines, writes the answer as a "= N" line. The mouse commands share t.held: a press
 * sets it, a bare move or release reads it and a release clears it, so their order in the script
 * matters. Script time passes only in dblclick and wait, which advance the manual clock. The words
 * of a line are checked before its first handler call, so a line answered with Bad sends no input.
 */
#include "tools/script-input/InputLines.h"

#include <algorithm>
#include <cstdlib>

#include "tools/script-input/ScriptWords.h"

using namespace VSTGUI;

namespace scriptinput {

namespace {

InputResult mouse(InputTarget& t, const std::vector<std::string>& w, std::string& error) {
    const std::string& op = w[0];
    CPoint p;
    size_t next = 0;
    if (w.size() < 2 || !t.point(w, 1, p, next, error)) {
        // A reason given by t.point is kept; the usage text appears only if error is still empty,
        // so callers pass an empty one in.
        if (error.empty()) error = op + " X Y [buttons] [mods]";
        return InputResult::Bad;
    }
    bool ok = true;
    // Left is the button unless a word names another: "press 5 5 shift" gives kLButton | kShift.
    const long b = modifiers(w, next, kLButton, ok);
    if (!ok) {
        error = "unknown modifier";
        return InputResult::Bad;
    }
    const bool given = w.size() > next;
    CMouseEventResult r;
    CPoint q = p; // the handlers may change their point
    if (op == "press") {
        r = t.frame->onMouseDown(q, b);
        t.held = b;
    } else if (op == "move") {
        // Words after the point replace the held state whole. With none, a move during a press
        // drags with that press's buttons, and a move after the release reports 0.
        r = t.frame->onMouseMoved(q, given ? b : t.held);
    } else if (op == "release") {
        r = t.frame->onMouseUp(q, given ? b : t.held);
        t.held = 0;
    } else {
        t.frame->onMouseDown(q, b);
        // Each of the four calls starts from the script's point again. The answer kept is that of
        // the second press, and t.held stays as it was.
        q = p;
        t.frame->onMouseUp(q, b);
        t.clock->advance(50);
        q = p;
        r = t.frame->onMouseDown(q, b);
        q = p;
        t.frame->onMouseUp(q, b);
    }
    t.observe();
    t.add("= " + std::to_string(int(r)));
    return InputResult::Done;
}

} // namespace

// Needs at least one word, because w[0] is read at once; splitWords yields none for a blank line.
InputResult runInputLine(InputTarget& t, const std::vector<std::string>& w, std::string& error) {
    const std::string& op = w[0];
    bool ok = true;
    if (op == "press" || op == "move" || op == "release" || op == "dblclick") return mouse(t, w, error);
    if (op == "wheel") {
        CPoint p;
        size_t next = 0;
        if (w.size() < 2 || !t.point(w, 1, p, next, error) || next >= w.size()) {
            if (error.empty()) error = "wheel X Y D [h] [mods]";
            return InputResult::Bad;
        }
        const float distance = float(std::atof(w[next].c_str()));
        // next is a valid index after the check above, so the search begins at w.end() at the
        // latest.
        const bool horizontal = std::find(w.begin() + long(next) + 1, w.end(), "h") != w.end();
        const long b = modifiers(w, next + 1, 0, ok);
        if (!ok) {
            error = "unknown modifier";
            return InputResult::Bad;
        }
        const bool r = t.frame->onWheel(p, horizontal ? kMouseWheelAxisX : kMouseWheelAxisY, distance, b);
        t.observe();
        t.add(std::string("= ") + (r ? "1" : "0"));
        return InputResult::Done;
    }
    if (op == "key") {
        if (w.size() < 2) {
            error = "key NAME [mods]";
            return InputResult::Bad;
        }
        char c;
        VstKeyCode k{0, keyCode(w[1], c), 0};
        // keyCode fills c during the call above, so the character can only be copied afterwards.
        // It is 0 for a named key.
        k.character = c;
        if (!k.virt && !c) {
            error = "unknown key " + w[1];
            return InputResult::Bad;
        }
        const long m = modifiers(w, 2, 0, ok);
        if (!ok) {
            error = "unknown modifier";
            return InputResult::Bad;
        }
        if (m & kShift) k.modifier |= MODIFIER_SHIFT;
        if (m & kControl) k.modifier |= MODIFIER_CONTROL;
        if (m & kAlt) k.modifier |= MODIFIER_ALTERNATE;
        const long r = t.frame->onKeyDown(k);
        t.observe();
        // Every answer but -1 is written as 1, so 0 and 5 both read "= 1".
        t.add("= " + std::to_string(r == -1 ? -1 : 1));
        return InputResult::Done;
    }
    if (op == "type") {
        if (w.size() != 2) {
            error = "type \"text\"";
            return InputResult::Bad;
        }
        // Unsigned, so that a byte such as \xE9 arrives as 233 and not as a negative character.
        for (unsigned char c : w[1]) {
            VstKeyCode k{c, 0, 0};
            t.frame->onKeyDown(k);
        }
        t.observe();
        return InputResult::Done;
    }
    if (op == "wait") {
        if (w.size() != 2) {
            error = "wait MS";
            return InputResult::Bad;
        }
        // "wait 25" advances 10, 10 and 5 ms with a pass after each. Zero or less runs no pass but
        // still observes.
        for (long ms = std::atol(w[1].c_str()); ms > 0; ms -= 10) {
            t.clock->advance(uint64_t(std::min(ms, 10L)));
            t.pass();
        }
        t.observe();
        return InputResult::Done;
    }
    if (op == "menu") {
        // "after MS" keeps the popup open for MS of the clock while passes run.
        long hold = 0;
        if (w.size() == 4 && w[2] == "after") {
            char* end = nullptr;
            hold = std::strtol(w[3].c_str(), &end, 10);
            if (w[3].empty() || *end || hold < 0) {
                error = "menu PATH after MS";
                return InputResult::Bad;
            }
        } else if (w.size() != 2) {
            error = "menu PATH|cancel [after MS]";
            return InputResult::Bad;
        }
        std::vector<long> path;
        if (!menuPath(w[1], path)) {
            error = "menu PATH: entry indices from 0, joined by /";
            return InputResult::Bad;
        }
        // Sends nothing to the frame, so the line belongs before the input that opens the popup.
        t.menuAnswer(path, hold);
        return InputResult::Done;
    }
    // error is left alone here, so the caller can try the line as a command of its own.
    return InputResult::NotOne;
}

} // namespace scriptinput
