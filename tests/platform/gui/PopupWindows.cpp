/*
 * Finds popup windows by asking the X server for the root's children, and drives them with
 * synthetic pointer input. Waiting is plain polling: waitForPopups repeats shownPopups through
 * waitUntil. Window positions are taken when the list is made, so a popup that moves later needs a
 * new list before it is pointed at.
 */
#include "tests/platform/gui/PopupWindows.h"

#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <thread>

namespace sorvane::testing {

std::vector<PopupWindow> shownPopups(Display* d) {
    std::vector<PopupWindow> out;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned k = 0; k < n; ++k) {
            XWindowAttributes wa;
            if (XGetWindowAttributes(d, children[k], &wa) && wa.override_redirect && wa.map_state == IsViewable)
                out.push_back({children[k], wa.x, wa.y, wa.width, wa.height});
        }
        if (children) XFree(children);
    }
    return out;
}

std::vector<PopupWindow> waitForPopups(Display* d, size_t count) {
    std::vector<PopupWindow> out;
    // The last list is kept on a timeout too, so the result may hold fewer windows than asked for.
    waitUntil([&] { return (out = shownPopups(d)).size() >= count; }, std::chrono::seconds(5),
              std::chrono::milliseconds(10));
    return out;
}

void pointAtEntry(Display* d, const PopupWindow& w, long entry, int itemHeight) {
    // Aims at the middle of the row: with w.y 100, entry 2 and rows of 20, y is 100 + 2 + 40 + 10
    // = 152.
    XTestFakeMotionEvent(d, -1, w.x + 30, w.y + 2 + int(entry) * itemHeight + itemHeight / 2, CurrentTime);
    XSync(d, False);
}

void clickEntry(Display* d, const PopupWindow& w, long entry, int itemHeight) {
    pointAtEntry(d, w, entry, itemHeight);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds patience, std::chrono::milliseconds step) {
    const auto until = std::chrono::steady_clock::now() + patience;
    // The condition is tested before the deadline, so it runs at least once even with no patience.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

void keepGlDriversMapped() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            // RTLD_NOLOAD loads nothing new, and RTLD_NODELETE pins what is already mapped, so the
            // handle can be dropped.
            if (name.find("_dri.so") != std::string::npos || name.find("libgallium") != std::string::npos)
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace sorvane::testing
