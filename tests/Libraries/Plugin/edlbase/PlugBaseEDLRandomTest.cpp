// Random gestures, change groups, undo and redo against a model of the
// parameter history.

#include "tests/Libraries/Plugin/edlbase/EdlPlug.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

using Values = std::array<float, EdlPlug::kCount>;

// Holds the full set of values on both sides of one step: undo puts before back, redo puts after
// back, whichever parameters moved.
struct Step {
    Values before;
    Values after;
};

// The history the plug should have, with the newest step at the back of each list. While a group
// is open its gestures change only values and groupChanged; the step is added when it closes.
struct Model {
    Values values{};
    std::vector<Step> undo, redo;
    bool groupOpen = false;
    bool groupChanged = false;
    Values groupBefore{};
};

TEST(PlugBaseEDLRandom, GesturesAndChangeGroupsMatchTheModel) {
    // The fixed seed gives the same sequences on each run, so a printed trace can be reproduced.
    std::mt19937 rng(5);
    const float choices[] = {0.f, 0.25f, 0.5f, 0.75f, 1.f};
    for (int sequence = 0; sequence < 1500; ++sequence) {
        EdlPlug plug;
        Model m;
        for (int id = 0; id < EdlPlug::kCount; ++id)
            m.values[id] = plug.getParameter(id);
        std::string trace;
        const int length = 1 + int(rng() % 30);
        for (int i = 0; i < length; ++i) {
            // What a roll does depends on the group. With none open, 45 to 54 opens one, 55 to 84
            // undoes and 85 to 99 redoes; with one open, 45 to 64 closes it and 65 to 99 does
            // nothing, so undo and redo are not tried inside a group.
            const unsigned roll = rng() % 100;
            if (roll < 45) {
                const int id = int(rng() % EdlPlug::kCount);
                const float v = choices[rng() % 5];
                trace += "g" + std::to_string(id) + "=" + std::to_string(v) + " ";
                const Values before = m.values;
                plug.gesture(id, v);
                // A gesture onto the current value is no step and must leave redo alone.
                if (v != m.values[id]) {
                    m.values[id] = v;
                    if (m.groupOpen) {
                        m.groupChanged = true;
                    } else {
                        m.undo.push_back({before, m.values});
                        m.redo.clear();
                    }
                }
            } else if (roll < 55 && !m.groupOpen) {
                trace += "( ";
                plug.beginChangeGroup();
                m.groupOpen = true;
                m.groupChanged = false;
                m.groupBefore = m.values;
            } else if (roll < 65 && m.groupOpen) {
                trace += ") ";
                plug.endChangeGroup();
                m.groupOpen = false;
                // The flag decides, not the values: a group that goes from 0.25 to 0.5 and back to
                // 0.25 is still a step.
                if (m.groupChanged) {
                    m.undo.push_back({m.groupBefore, m.values});
                    m.redo.clear();
                }
            } else if (roll < 85 && !m.groupOpen) {
                trace += "u ";
                plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
                if (!m.undo.empty()) {
                    m.values = m.undo.back().before;
                    m.redo.push_back(m.undo.back());
                    m.undo.pop_back();
                }
            } else if (!m.groupOpen) {
                trace += "r ";
                plug.pushEntry(makeEDLEntry(EDLEntry::kRedo, 0));
                if (!m.redo.empty()) {
                    m.values = m.redo.back().after;
                    m.undo.push_back(m.redo.back());
                    m.redo.pop_back();
                }
            }
            plug.run();
            for (int id = 0; id < EdlPlug::kCount; ++id)
                ASSERT_EQ(plug.getParameter(id), m.values[id]) << trace;
            // The model adds a group's step only when it closes, so the two answers are not
            // compared before that.
            if (!m.groupOpen) {
                ASSERT_EQ(plug.canUndoParameters(), !m.undo.empty()) << trace;
                ASSERT_EQ(plug.canRedoParameters(), !m.redo.empty()) << trace;
            }
        }
    }
}

}  // namespace
