/*
 * Keeps a bounded list of call texts, filled by add and read by copy, by joined text or by
 * emptying it. Each method that touches the list holds the mutex throughout, so none may call
 * another that locks it.
 */
#include "tuning-source/views/ViewCallLog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace zirade {

void ViewCallLog::add(std::string call) {
    if (!recording()) return;
    std::lock_guard<std::mutex> lock(mutex);
    // Dropping the oldest before the push keeps the size at kMaxEntries or below.
    if (entries.size() >= kMaxEntries) entries.pop_front();
    entries.push_back(std::move(call));
}

std::vector<std::string> ViewCallLog::calls() const {
    std::lock_guard<std::mutex> lock(mutex);
    return {entries.begin(), entries.end()};
}

std::string ViewCallLog::joined() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::string out;
    for (const std::string& e : entries) {
        if (!out.empty()) out += ' ';
        out += e;
    }
    return out;
}

std::vector<std::string> ViewCallLog::take() {
    std::lock_guard<std::mutex> lock(mutex);
    // Moving and clearing under one lock means no call added meanwhile is lost.
    std::vector<std::string> out(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    entries.clear();
    return out;
}

bool ViewCallLog::contains(const std::string& call) const {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(entries.begin(), entries.end(), call) != entries.end();
}

void ViewCallLog::clear() {
    std::lock_guard<std::mutex> lock(mutex);
    entries.clear();
}

std::string ViewCallLog::format(double v) {
    char text[32];
    // %g keeps six significant digits, so 1.0 gives "1" and 1.23456789 gives "1.23457".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

} // namespace zirade
