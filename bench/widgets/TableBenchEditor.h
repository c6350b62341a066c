#pragma once
// The editor behind the table benchmarks: every tag shows "<tag>.00 c" and
// reads 0.5. Single-threaded, like the benchmarks.

#include <cstdio>

#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/iWidgetEditor.h"

namespace sorvane::bench {

struct TableBenchEditor : iWidgetEditor {
    void getParameterDisplay(int32_t tag, char* text, size_t capacity, int, int) override {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d.00 c", int(tag));
        copyTextCut(text, capacity, buf);
    }
    void getTagText(int32_t tag, char* text, size_t capacity, int mode) override {
        getParameterDisplay(tag, text, capacity, mode, -1);
    }
    void getParameterName(int32_t, char* text, size_t capacity) override {
        copyTextCut(text, capacity, "Step");
    }
    void setParameterText(int32_t, const char*, int) override {}
    float getParameter(int32_t) override { return 0.5f; }
};

} // namespace sorvane::bench
