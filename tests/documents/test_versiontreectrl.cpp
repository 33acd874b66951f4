// The versions list window without a server: where its rows and boxes lie,
// clicks and keys on them, the texts it shortens and the backgrounds it paints.

#include "cversiontreectrl.h"
#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vclientmessages.h"
#include "vdocumentrecord.h"
#include "versiontreeinfoitem.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

namespace {

class VersionTreeCtrlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        UiTest::App();
        RegisterClientMessages();
    }

    // Versions 1, 2, 3 (active) with 4 and 5 made from 3, and 6 from 4.
    void SetUp() override
    {
        m_ctrl = std::make_unique<CVersionTreeCtrl>();
        m_ctrl->resize(600, 300);
        VVersionList &list = m_ctrl->List();
        list.Tree().SetCellSources(VDocumentCellSources());
        list.Tree().SetRecordSource([this](int32_t version, VDocumentRecord &record, VRequestStatus &) {
            record.SetHDoc(9);
            record.SetName(QStringLiteral("Приказ"));
            record.SetExtension(QStringLiteral(".txt"));
            record.SetVersion(version == 0 ? m_ctrl->Tree().ActiveVersion() : version);
            return true;
        });
        list.SetVersionSource([](int32_t, QList<VVersionRecord> &versions, VRequestStatus &) {
            for (const auto &[version, parent] : QList<QPair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}}) {
                VVersionRecord r;
                r.SetVersion(version);
                r.SetParentVersion(parent);
                versions.append(r);
            }
            return true;
        });
        m_ctrl->Initialize(nullptr);
        m_ctrl->SetDocument(9, 3);
        m_ctrl->SetFlags(0x20);
        m_ctrl->InitImages();
        ASSERT_TRUE(m_ctrl->Setup());
        m_ctrl->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_ctrl.get()));
    }

    QList<int32_t> Versions() const
    {
        QList<int32_t> versions;
        for (int row = 0; row < m_ctrl->Tree().RowCount(); ++row)
            versions.append(m_ctrl->GetVersionNumberAt(row));
        return versions;
    }
    QWidget *Rows() const { return m_ctrl->viewport(); }

    ScriptedAnswerer m_answers;
    std::unique_ptr<CVersionTreeCtrl> m_ctrl;
};

TEST_F(VersionTreeCtrlTest, BoxesLieWhereTheyAreDrawnAndToggleTheirRow)
{
    ASSERT_EQ(Versions(), (QList<int32_t>{3, 2, 1}));
    const int h = m_ctrl->RowHeight();
    // The box of a level-0 row: side 11, centred 8 pixels in, on the row's
    // middle; rows without sub-versions have none.
    EXPECT_EQ(m_ctrl->BoxRect(0), QRect(3, h / 2 - 5, 11, 11));
    EXPECT_TRUE(m_ctrl->BoxRect(1).isEmpty());
    struct Probe
    {
        QPoint point;
        bool inBox;
        int row;
    };
    const Probe probes[] = {
        {QPoint(8, h / 2), true, 0},      {QPoint(3, h / 2 - 5), true, 0}, {QPoint(13, h / 2 + 5), true, 0},
        {QPoint(2, h / 2), false, 0},     {QPoint(14, h / 2), false, 0},   {QPoint(8, h + h / 2), false, 1},
        {QPoint(300, h / 2), false, 0},   {QPoint(8, 10 * h), false, -1},
    };
    for (const Probe &p : probes) {
        int row = -1;
        EXPECT_EQ(m_ctrl->HitBox(p.point, &row), p.inBox) << p.point.x() << "," << p.point.y();
        EXPECT_EQ(m_ctrl->RowAt(p.point), p.row) << p.point.x() << "," << p.point.y();
    }

    // A press on the box expands without changing the selection; the
    // children's boxes sit one level in.
    QTest::mouseClick(Rows(), Qt::LeftButton, {}, QPoint(8, h / 2));
    EXPECT_EQ(Versions(), (QList<int32_t>{3, 4, 5, 2, 1}));
    EXPECT_EQ(m_ctrl->GetSelectedRows(), QList<int>{0});
    EXPECT_EQ(m_ctrl->BoxRect(1), QRect(3 + 16, h + h / 2 - 5, 11, 11));
    QTest::mouseClick(Rows(), Qt::LeftButton, {}, QPoint(24, h + h / 2));
    EXPECT_EQ(Versions(), (QList<int32_t>{3, 4, 6, 5, 2, 1}));
    // A press beside the box selects the row instead.
    QTest::mouseClick(Rows(), Qt::LeftButton, {}, QPoint(120, 3 * h + h / 2));
    EXPECT_EQ(m_ctrl->GetSelectedRows(), QList<int>{3});
    QTest::mouseClick(Rows(), Qt::LeftButton, {}, QPoint(8, h / 2));
    EXPECT_EQ(Versions(), (QList<int32_t>{3, 2, 1}));
    EXPECT_TRUE(m_ctrl->GetSelectedRows().isEmpty()) << "a hidden row loses its selection";
    m_ctrl->Tree().SetSelected(0, true);

    // A double click beside the box toggles the selected row.
    QTest::mouseDClick(Rows(), Qt::LeftButton, {}, QPoint(120, h / 2));
    EXPECT_EQ(Versions(), (QList<int32_t>{3, 4, 5, 2, 1}));
    UiTest::App()->processEvents();
    m_ctrl->grab().save(UiTest::ScreenshotPath(QStringLiteral("versiontree-expanded.png")));
}

TEST_F(VersionTreeCtrlTest, KeypadKeysExpandAndCollapseTheSelectedRow)
{
    struct Step
    {
        Qt::Key key;
        QList<int32_t> rows;
    };
    const Step steps[] = {
        {Qt::Key_Asterisk, {3, 4, 6, 5, 2, 1}},
        {Qt::Key_Minus, {3, 2, 1}},
        {Qt::Key_Plus, {3, 4, 5, 2, 1}},
        {Qt::Key_Plus, {3, 4, 5, 2, 1}},
        {Qt::Key_Minus, {3, 2, 1}},
    };
    m_ctrl->setFocus();
    for (const Step &s : steps) {
        QTest::keyClick(m_ctrl.get(), s.key, Qt::KeypadModifier);
        EXPECT_EQ(Versions(), s.rows) << int(s.key);
    }
    // The same keys outside the keypad do nothing to the tree.
    QTest::keyClick(m_ctrl.get(), Qt::Key_Asterisk);
    EXPECT_EQ(Versions(), (QList<int32_t>{3, 2, 1}));
    // Down and shift extend the selection.
    QTest::keyClick(m_ctrl.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(m_ctrl->GetSelectedRows(), (QList<int>{0, 1}));
}

TEST_F(VersionTreeCtrlTest, DeleteKeyAsksNothingForTheActiveVersion)
{
    m_ctrl->setFocus();
    ASSERT_EQ(m_ctrl->GetSelectedRows(), QList<int>{0});
    QTest::keyClick(m_ctrl.get(), Qt::Key_Delete);
    EXPECT_EQ(m_answers.Count(), 0);
    EXPECT_EQ(Versions(), (QList<int32_t>{3, 2, 1}));
}

TEST_F(VersionTreeCtrlTest, ColumnsComeFromTheStoredLayoutOrTheDefault)
{
    // The default: author, version, comment, modified, size and file type.
    QStringList captions;
    for (int i = 0; i < m_ctrl->Header()->count(); ++i)
        captions.append(m_ctrl->Header()->model()->headerData(i, Qt::Horizontal).toString());
    EXPECT_EQ(captions, (QStringList{"Автор", "Версия", "Комментарии к версии", "Изменен", "Размер", "Тип файла"}));
    // A divider stops before a column gets 20 pixels narrow.
    m_ctrl->Header()->resizeSection(1, 5);
    EXPECT_GT(m_ctrl->Header()->sectionSize(1), 20);
    // Saved and read back by another list: the widths and the order travel.
    m_ctrl->Header()->resizeSection(0, 140);
    ASSERT_EQ(m_ctrl->List().SaveColumns(), 1);
    CVersionTreeCtrl other;
    other.List().Tree().SetRecordSource([](int32_t, VDocumentRecord &record, VRequestStatus &) {
        record.SetVersion(1);
        return true;
    });
    other.SetFlags(0);
    ASSERT_TRUE(other.Setup());
    EXPECT_EQ(other.Header()->count(), 6);
    EXPECT_EQ(other.Header()->sectionSize(0), 140);
}

// A caption wider than its column is shortened at its end, whatever its
// alignment. The right-aligned "Версия" at its default 30 pixels becomes
// "В...", narrower than the room for it, so it leaves ink-free room at its
// left; cut instead of shortened, it would run into the left edge of that
// room and read "рсия".
TEST_F(VersionTreeCtrlTest, CaptionsTooWideForTheirColumnEndInDots)
{
    QHeaderView *header = m_ctrl->Header();
    header->resizeSection(1, 30);
    const QImage shot = header->grab().toImage();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const auto firstInk = [&](int section) {
        const int left = header->sectionViewportPosition(section);
        for (int x = left; x < left + header->sectionSize(section); ++x)
            for (int y = 2; y < shot.height() - 2; ++y)
                if (qGray(shot.pixel(x, y)) < 100)
                    return x - left;
        return -1;
    };
    EXPECT_GE(firstInk(1), margin + 4);
    // The wide "Автор" keeps its caption whole at the left.
    EXPECT_GE(firstInk(0), margin);
    EXPECT_LT(firstInk(0), margin + 4);
}

TEST_F(VersionTreeCtrlTest, BandedRowsByTheStep)
{
    struct Case
    {
        bool enabled;
        int step;
        QList<int> kinds; // rows 0..4 with row 0 selected and the list without focus
    };
    const Case cases[] = {
        {true, 2, {3, 1, 0, 1, 0}},
        {true, 3, {3, 1, 1, 0, 1}},
        {false, 2, {3, 0, 0, 0, 0}},
        {true, 0, {3, 0, 0, 0, 0}},
        {true, -4, {3, 0, 0, 0, 0}},
    };
    int last = -1;
    m_ctrl->Tree().ExpandAll(m_ctrl->GetNodeAt(0), last);
    m_ctrl->clearFocus();
    for (const Case &c : cases) {
        m_ctrl->SetBanding(c.enabled, c.step);
        QList<int> kinds;
        for (int row = 0; row < 5; ++row)
            kinds.append(m_ctrl->BackgroundKindOf(row));
        EXPECT_EQ(kinds, c.kinds) << c.enabled << " " << c.step;
    }
}

TEST(VersionTreeCtrlPaint, ShortTextsAndTints)
{
    UiTest::App();
    const QFontMetrics metrics(UiTest::FixedUiFont());
    const QString text = QStringLiteral("Очень длинный комментарий к версии");
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    EXPECT_EQ(CVersionTreeCtrl::MakeShortString(metrics, text, 1000, 12), text);
    const QString cut = CVersionTreeCtrl::MakeShortString(metrics, text, 120, 12);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("..."))) << cut.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(cut) + 12, 120 + 1);
    // Narrower than the offset and the dots: the cut text without them.
    const QString bare = CVersionTreeCtrl::MakeShortString(metrics, text, 12 + dots - 1, 12);
    EXPECT_FALSE(bare.endsWith(QStringLiteral("..."))) << bare.toStdString();
    EXPECT_FALSE(bare.isEmpty());

    // Each pixel moves 180/256 of the way to the made-vivid colour.
    QImage grey(1, 1, QImage::Format_RGB32);
    grey.setPixel(0, 0, qRgb(200, 200, 200));
    const QRgb tinted = CVersionTreeCtrl::TintTile(grey, QColor(0, 0, 255)).pixel(0, 0);
    // Y = 28.05; vivid blue: R = G = 28.05 - 1.2 * 28.05 -> 0, B = 28.05 + 1.2 * 226.95 -> 255.
    EXPECT_EQ(qRed(tinted), 200 + ((180 * (0 - 200)) >> 8));
    EXPECT_EQ(qBlue(tinted), 200 + ((180 * (255 - 200)) >> 8));
}

} // namespace
