// A headless frame with a tuning table on a processing object whose active
// scale is reset to its saved definition before every test; the entries the
// table posts are kept instead of pushed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/Clock.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/TuningTable.h"

namespace tabletest {

using namespace zirade;
using namespace VSTGUI;

class TableFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plug = new zirade::Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
        restoreScale(12);
        table = new TuningTable(CRect(0, 0, 960, 129 * 4), frame, 581, nullptr, nullptr, plug,
                                getFont("Montserrat-Bold"));
        table->setEntryPost([this](EDLEntryPtr e) {
            posted.push_back(std::move(e));
            return true;
        });
        frame->addView(table);
    }
    void TearDown() override {
        frame->removeAll();
        hold.unlock();
        frame->forget();
    }
    // The active scale at its saved definition, sorted by step, with a size.
    void restoreScale(int size) {
        auto s = plug->getActiveScale().lock();
        s->setSize(size);
        for (int i = 0; i < size - 1; ++i) s->setStepRatio(i, s->savedStepNum(i), s->savedStepDen(i), false);
        s->setPeriodRatio(s->savedDefinition().period.num, s->savedDefinition().period.den, false);
        s->setRefFreq(s->savedDefinition().reffreq, true);
        s->setMapSize(s->getSavedMapSize());
        const auto& map = s->savedDefinition().mapping;
        s->setMapping(std::vector<int32_t>(map.begin(), map.end()), true);
        s->setSortOrder(kSortStep, false);
    }
    void rebuild(int rows, bool keep) {
        table->setRowCount(rows);
        table->requestRebuild(keep, true);
    }
    std::vector<int> selectedRows() const {
        std::vector<int> out;
        for (int r = 0; r < table->getRowCount(); ++r)
            if (table->isRowSelected(r)) out.push_back(r);
        return out;
    }

    static zirade::Plug* plug;
    ManualClock clock{10000};
    CFrame* frame = new CFrame(CRect(0, 0, 1000, 600), nullptr, nullptr, nullptr, &clock);
    std::unique_lock<ViewLock> hold{frame->viewLock()};
    TuningTable* table = nullptr;
    std::vector<EDLEntryPtr> posted; // what the table pushed, in order
};
inline Plug* TableFixture::plug = nullptr;

} // namespace tabletest
