// The search windows F3 opens from the main window, against a real server.

#include "framefixture.h"
#include "searchfixture.h"

#include "scriptedanswerer.h"
#include "vcontrolid.h"
#include "vdlgsearchparent.h"
#include "vsearchresultlist.h"
#include "vsearchui.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

class SearchWindowsE2E : public SearchE2E
{
protected:
    void SetUp() override
    {
        UiTest::App();
        SearchE2E::SetUp();
    }

    static QList<VDlgSearchParent *> SearchWindows()
    {
        QList<VDlgSearchParent *> windows;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *search = qobject_cast<VDlgSearchParent *>(window); search && search->isVisible())
                windows.append(search);
        }
        return windows;
    }

    ScriptedAnswerer m_answers;
};

} // namespace

// A search window that went down after going to a hit comes back with F3,
// with its hits and its result set, instead of staying hidden beside a new
// one.
TEST_F(SearchWindowsE2E, F3BringsBackTheSearchWindowThatWentDownAfterGoingToAHit)
{
    const std::unique_ptr<CMainFrame> shown = ShownFrameWithServerFlags(Session().ServerFlags());
    CMainFrame &frame = *shown;
    VSearchUi::Install();

    frame.OnCommand(332);
    ASSERT_EQ(SearchWindows().size(), 1);
    VDlgSearchParent *search = SearchWindows().first();
    UiTest::TypeInto(search, 3551, QStringLiteral("Кварц-записка"));
    QTest::mouseClick(FindControlAs<QPushButton>(search, VDlgSearchParent::SearchButton), Qt::LeftButton);
    ASSERT_EQ(search->ResultsList()->GetItemCount(), 1);
    const int32_t handle = search->Search().Handle();
    search->ResultsList()->setFocus();
    QTest::keyClick(search->ResultsList(), Qt::Key_Return);
    EXPECT_TRUE(search->isMinimized());

    frame.OnCommand(332);
    ASSERT_EQ(SearchWindows().size(), 1);
    EXPECT_EQ(SearchWindows().first(), search);
    EXPECT_FALSE(search->isMinimized());
    EXPECT_EQ(search->Search().Handle(), handle);
    EXPECT_EQ(search->ResultsList()->GetItemCount(), 1);

    // One in sight: F3 opens another beside it.
    frame.OnCommand(332);
    EXPECT_EQ(SearchWindows().size(), 2);
    for (VDlgSearchParent *window : SearchWindows())
        window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    VSearchUi::Uninstall();
}
