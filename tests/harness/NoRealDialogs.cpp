// Linked into every test program: a file dialog that no test's stand-in
// answers fails the running test and is cancelled, never shown (a real
// dialog would wait for a person). Set before the first test runs.
#include <gtest/gtest.h>

#include "Libraries/Editor/FileDialogs.h"

// Weak: a program without the editor's dialogs has none to guard.
void setUnansweredDialogHandler(UnansweredDialogHandler handler) __attribute__((weak));

namespace {

class NoRealDialogs : public ::testing::Environment {
public:
    void SetUp() override {
        if (!setUnansweredDialogHandler) return;
        setUnansweredDialogHandler([](const DialogAsk& ask) {
            ADD_FAILURE() << "the file dialog \"" << ask.title
                          << "\" would be a real one: answer it with setDialogAnswerHook";
        });
    }
};

[[maybe_unused]] ::testing::Environment* const kNoRealDialogs =
    ::testing::AddGlobalTestEnvironment(new NoRealDialogs);

} // namespace
