// Random scripts against a small model of the two stacks.

#include "tests/Libraries/Framework/editlog/EditLogScript.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One step as the model keeps it: S, E, P<a>, e<a>=<b>, or G(children).
struct Step {
    explicit Step(char type, int a = 0, int b = 0) : type(type), a(a), b(b) {}
    char type;
    int a;
    int b;
    std::vector<Step> children;
};

// Declared ahead because the two overloads call each other: a group prints its children through
// the list version.
std::string print(const std::vector<Step>& steps);
std::string print(const Step& s) {
    switch (s.type) {
    case 'e':
        return "e" + std::to_string(s.a) + "=" + std::to_string(s.b);
    case 'P':
        return "P" + std::to_string(s.a);
    case 'G':
        return "G(" + print(s.children) + ")";
    default:
        return std::string(1, s.type);
    }
}
std::string print(const std::vector<Step>& steps) {
    std::string text;
    for (const auto& s : steps)
        text += (text.empty() ? "" : " ") + print(s);
    return text;
}

// Repeats the log's rules on plain values, with no queue or thread, so that both can be compared
// as text.
struct Model {
    std::array<int32_t, ScriptLog::kSlots> slots{};
    std::vector<Step> undo, redo;
    bool groupOpen = false;
    int parameterUndos = 0, parameterRedos = 0;

    // Records the image of s on target. Forward groups ('F') and images ('G') differ only in order.
    void apply(const Step& s, std::vector<Step>& target) {
        switch (s.type) {
        case 'e':
            // The old value is recorded before the slot changes. With slot 2 at 5, e2=9 leaves
            // e2=5 on the target.
            target.push_back(Step('e', s.a, slots[s.a]));
            slots[s.a] = s.b;
            break;
        case 'S':
        case 'P':
            target.push_back(s);
            break;
        // An end right after its start removes both, so a group without content leaves no undo
        // step.
        case 'E':
            if (!target.empty() && target.back().type == 'S')
                target.pop_back();
            else
                target.push_back(s);
            break;
        case 'F':
        case 'G': {
            if (s.children.empty())
                break;
            // Images were recorded in forward order and must run backwards. From 0, the edits e0=1
            // and e0=2 leave the images e0=0 and e0=1; running e0=1 first and e0=0 last gets back
            // to 0.
            Step images('G');
            if (s.type == 'F')
                for (const auto& c : s.children)
                    apply(c, images.children);
            else
                for (auto it = s.children.rbegin(); it != s.children.rend(); ++it)
                    apply(*it, images.children);
            target.push_back(images);
            break;
        }
        default:
            break;
        }
    }

    // One undo or redo. For undo, E opens a bracketed group and S closes it. Moving the steps
    // across reverses them, so on the redo stack S comes first and the two marks swap roles.
    void step(std::vector<Step>& from, std::vector<Step>& to, char opens, char closes, int& parameterCalls) {
        if (from.empty())
            return;
        Step t = from.back();
        from.pop_back();
        if (t.type == opens) {
            to.push_back(t);
            // The closing mark can be missing: undoing step by step inside an open group puts an S
            // on the redo stack with no E below it, and the loop then ends when the stack is
            // empty.
            while (!from.empty() && from.back().type != closes) {
                Step x = from.back();
                from.pop_back();
                parameterCalls += x.type == 'P';
                apply(x, to);
            }
            if (!from.empty()) {
                Step c = from.back();
                from.pop_back();
                apply(c, to);
            }
            return;
        }
        parameterCalls += t.type == 'P';
        apply(t, to);
    }

    // A new edit makes the redo steps invalid, while the marks that open or close a group leave
    // them alone.
    void push(const Step& s, bool undoable) {
        if (undoable)
            redo.clear();
        apply(s, undo);
    }
};

// Builds a random script and runs it on the model at the same time.
std::string randomScript(std::mt19937& rng, Model& m, int length) {
    std::string script;
    auto add = [&](const std::string& token) { script += token + " "; };
    auto edit = [&] {
        return Step('e', int(rng() % ScriptLog::kSlots), int(rng() % 100) + 1);
    };
    for (int i = 0; i < length; ++i) {
        // The bands add up to 100: 30 for edits, 20 for undo, 15 for redo, 8 each for opening and
        // closing a group, 6 for parameters, 3 and 2 for n and x, and 8 for ready-made groups.
        const unsigned roll = rng() % 100;
        if (roll < 30) {
            Step s = edit();
            add(print(s));
            m.push(s, true);
        } else if (roll < 50) {
            add("u");
            m.step(m.undo, m.redo, 'E', 'S', m.parameterUndos);
        } else if (roll < 65) {
            add("r");
            m.step(m.redo, m.undo, 'S', 'E', m.parameterRedos);
        } else if (roll < 73) {
            add("[");
            // The token is written even when a group is already open, so the log has to ignore the
            // repeat just as the model does.
            if (!m.groupOpen) {
                m.groupOpen = true;
                m.push(Step('S'), false);
            }
        } else if (roll < 81) {
            add("]");
            if (m.groupOpen) {
                m.groupOpen = false;
                m.push(Step('E'), false);
            }
        } else if (roll < 87) {
            Step s('P', int(rng() % 8));
            add("p" + std::to_string(s.a));
            m.push(s, true);
        } else if (roll < 90) {
            add("n");
        } else if (roll < 92) {
            add("x");
            // The step type is unknown to apply, so nothing is recorded, but the redo stack is
            // still cleared.
            m.push(Step('x'), true);
        } else {
            Step group('F');
            add("{");
            // Gives zero to three children, so empty groups, which must leave no trace, occur as
            // well.
            for (unsigned k = rng() % 4; k > 0; --k) {
                group.children.push_back(edit());
                add(print(group.children.back()));
            }
            add("}");
            m.push(group, true);
        }
    }
    return script;
}

TEST(EditLogModel, RandomScriptsMatchTheModel) {
    // A fixed seed repeats the same scripts on each run, and a failure prints the script that
    // caused it.
    std::mt19937 rng(20261214);
    for (int sequence = 0; sequence < 4000; ++sequence) {
        Model model;
        ScriptLog log;
        const std::string script = randomScript(rng, model, 1 + int(rng() % 40));
        ASSERT_TRUE(log.push(script)) << script;
        log.run();
        ASSERT_EQ(log.undoText(), print(model.undo)) << script;
        ASSERT_EQ(log.redoText(), print(model.redo)) << script;
        ASSERT_EQ(log.slots, model.slots) << script;
        ASSERT_EQ(log.parameterUndos, model.parameterUndos) << script;
        ASSERT_EQ(log.parameterRedos, model.parameterRedos) << script;

        // Undoing everything restores the start; redoing everything the end
        // (when nothing waited on the redo stack before).
        const auto end = log.slots;
        const bool redoWasEmpty = log.redoStack().empty();
        const std::string undoShape = log.undoText();
        // Closes a group the script may have left open, so that undo meets a complete pair of
        // marks.
        log.endUndoGroup();
        // Each undo takes at least one entry off the stack. The extra one allows for the end mark
        // that may still be queued, and undos left over on an empty stack do nothing.
        const size_t depth = log.undoStack().size() + 1;
        for (size_t i = 0; i < depth; ++i)
            log.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
        log.run();
        ASSERT_TRUE(log.undoStack().empty()) << script;
        ASSERT_EQ(log.slots, (std::array<int32_t, ScriptLog::kSlots>{})) << script;
        // Steps the script left on the redo stack would be replayed too and lead past the end
        // state, so the way back is checked only without them.
        if (!redoWasEmpty)
            continue;
        const size_t redoDepth = log.redoStack().size();
        for (size_t i = 0; i < redoDepth; ++i)
            log.pushEntry(makeEDLEntry(EDLEntry::kRedo, 0));
        log.run();
        ASSERT_TRUE(log.redoStack().empty()) << script;
        ASSERT_EQ(log.slots, end) << script;
        // If the group was still open, the end mark added above changes the stack's text, so only
        // the slots can be compared.
        if (!model.groupOpen) {
            ASSERT_EQ(log.undoText(), undoShape) << script;
        }
    }
}

}  // namespace
