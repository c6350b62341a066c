/*
 * Checks the queue of user alerts: add() stores a caption and a text, and showPending() hands them
 * to the presenter in order. A presenter may add alerts or call showPending() again while it runs,
 * and neither may disturb the round under way.
 */
#include "Libraries/Utils/Alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AlertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a presenter showPending() just empties the queue, which all tests share.
        Alerts::instance().setPresenter(nullptr);
        Alerts::instance().showPending(); // drain what earlier tests left
    }
    void TearDown() override { Alerts::instance().setPresenter(nullptr); }
};

TEST_F(AlertsTest, ShownInOrderNestedCallsWaitAndLateAlertsFollow) {
    auto& alerts = Alerts::instance();
    std::vector<std::string> shown;
    alerts.setPresenter([&](const std::string& caption, const std::string& text) {
        shown.push_back(caption + "|" + text);
        if (shown.size() == 1) {
            alerts.add("late", "added while a box is open");
            alerts.showPending(); // the host's timer firing inside the box
            EXPECT_EQ(shown.size(), 1u);
            // The alert on screen still counts: c1, c2 and the late one.
            EXPECT_EQ(alerts.count(), 3u);
        }
    });
    alerts.add("c1", "first");
    alerts.add("c2", "second");
    alerts.showPending();
    ASSERT_EQ(shown, (std::vector<std::string>{"c1|first", "c2|second"}));
    EXPECT_EQ(alerts.count(), 1u);
    alerts.showPending();
    EXPECT_EQ(shown.back(), "late|added while a box is open");
    EXPECT_EQ(alerts.count(), 0u);
    alerts.showPending();
    EXPECT_EQ(shown.size(), 3u);
}

} // namespace
