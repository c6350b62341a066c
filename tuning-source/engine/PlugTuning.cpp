// Around the tuning: what the macro evaluation reads, the held degrees, the
// grid controller's refresh, note labels and step lists.
#include "tuning-source/engine/Plug.h"

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/engine/LibraryBinding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zirade {

// getParameter is not a const method, so the cast is what lets a const caller reach it;
// macroParameterPlain does the same for the plain value.
double Plug::macroParameterValue(int parameter) const {
    return const_cast<Plug*>(this)->getParameter(parameter);
}

double Plug::macroParameterPlain(int parameter) const {
    return const_cast<Plug*>(this)->getParameterPlain(parameter);
}

bool Plug::isKeySounding(int key) const {
    // The range test runs first, so a key outside 0..127 answers false and never indexes the
    // array.
    return key >= 0 && key < 128 && keySounding_[static_cast<size_t>(key)].load() != 0;
}

void Plug::refreshGridController() {
    if (!grid_ || grid_->isThruMode()) return;
    ScaleRef active = getActiveScale();
    if (!active) return;
    int x = 1, y = 8;
    {
        // The grid takes the scale's lock for each of its own reads.
        auto s = active.lock();
        x = s->getOverlapX();
        y = s->getOverlapY();
    }
    grid_->reselectBank();
    grid_->setPadIntervals(x, y);
    // Read once the new intervals are set. Below the scroll limit or above 127, both the arrow
    // update and the remapping are skipped.
    const int lowest = grid_->lowestNote();
    if (lowest >= grid_->lowestAllowedScroll() && lowest <= 127) {
        grid_->updateArrowButtons();
        grid_->remapPads();
    }
}

std::string Plug::getNoteLabel(int key) const {
    char text[32];
    switch (noteFormat_.load()) {
    case 1: std::snprintf(text, sizeof text, "%d", key); break;
    case 2: std::snprintf(text, sizeof text, "%02Xh", key & 0xff); break;
    default: {
        // Without an editor the offset is -2, so key 60 gives 60 / 12 - 2 = 3 and its label ends
        // in 3.
        const int octave = key / 12 + (engineEditor_.load() ? engineEditor_.load()->octaveOffset() : -2);
        std::snprintf(text, sizeof text, "%s%d", getNoteName(key % 12).c_str(), octave);
    }
    }
    return text;
}

std::string Plug::writeStepList(const std::vector<int>& steps) const {
    if (steps.empty()) return "-";
    ScaleRef active = getActiveScale();
    const int n = active ? active->getSize() : 0;
    auto shown = [n](int s) { return s == n - 1 ? std::string("Period") : std::to_string(s + 1); };
    std::string out;
    auto append = [&out](const std::string& item) {
        if (!out.empty()) out += ", ";
        out += item;
    };
    // The first step at or beyond n ends the whole list, so larger steps must come last. Without
    // an active scale n is 0, which stops at step 0 already and leaves the dash.
    for (size_t i = 0; i < steps.size() && steps[i] < n;) {
        size_t j = i;
        while (j + 1 < steps.size() && steps[j + 1] < n && steps[j + 1] == steps[j] + 1) ++j;
        // Only a run of three or more becomes a range: with n = 12, steps 0, 1, 2, 4, 11 read
        // "1-3, 5, Period", while 0, 1 read "1, 2".
        if (j - i >= 2) {
            append(shown(steps[i]) + "-" + shown(steps[j]));
        } else {
            for (size_t k = i; k <= j; ++k) append(shown(steps[k]));
        }
        i = j + 1;
    }
    return out.empty() ? "-" : out;
}

} // namespace zirade
