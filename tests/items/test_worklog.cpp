/*
 * Puts a recording viewer in place of the log window and checks the query that ShowWorkLog builds
 * from its arguments and the settings.
 */
#include "uitestsupport.h"

#include "testenv.h"
#include "vclientglobals.h"
#include "vclientsettings.h"
#include "vworklog.h"

#include <gtest/gtest.h>

namespace {

class WorkLogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
};

TEST_F(WorkLogTest, WorkLogOpensWithTheUsersLastQuery)
{
    QList<VWorkLogQuery> shown;
    SetWorkLogViewer([&](const VWorkLogQuery &query, QWidget *) { shown << query; });
    {
        VClientGlobals globals;
        ASSERT_TRUE(globals.Settings().SetProfileFolder(TestEnv::MakeDir(), 1, false));
        globals.Settings().m_LogPeriod = 30;
        ShowWorkLog(VURL(QStringLiteral("P5-D12")), 7, nullptr);
        // User 0 leaves the query's user unset, where 7 above becomes U7.
        ShowWorkLog(VURL().MakeFolder(7), 0, nullptr);
    }
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].object.GetText(), QStringLiteral("P5-D12"));
    EXPECT_EQ(shown[0].user.GetText(), QStringLiteral("U7"));
    EXPECT_EQ(shown[0].period, 30);
    EXPECT_EQ(shown[0].detailLevel, 2);
    EXPECT_EQ(shown[0].operation, 0);
    EXPECT_EQ(shown[1].object.GetText(), QStringLiteral("F7"));
    EXPECT_FALSE(shown[1].user.IsSet());
    // The viewer refers to the local list, so it is removed before that list goes.
    SetWorkLogViewer({});
}

} // namespace
