/*
 * Checks the drag and drop of the report list, from the bytes of the data blocks up to events sent
 * to the widget. The first tests build and read the blocks for references and files, refuse
 * damaged ones and pick the drop effect. The later tests use a list that records what reaches its
 * drop handler and supplies paths and references for dragging. A drop runs from the events through
 * format choice and block reading to OnDropItems; a drag runs from the selection through
 * CreateDragData to the runner.
 */
#include "reportfixture.h"

#include "vcp1251.h"
#include "vreportdragdrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// Takes ints so that values above 0x7F can be written plainly; the cast keeps their low eight
// bits.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(DragDropBlocks, ObjectListBytesBothWays)
{
    const QByteArray block = VDragDrop::MakeObjectList({"A", "BC"});
    // Four bytes hold the count, lowest byte first, and each string follows with its own NUL.
    EXPECT_EQ(block, Bytes({2, 0, 0, 0, 0x41, 0, 0x42, 0x43, 0}));
    QStringList read;
    ASSERT_TRUE(VDragDrop::ReadObjectList(block, &read));
    EXPECT_EQ(read, QStringList({"A", "BC"}));

    EXPECT_EQ(VDragDrop::MakeObjectList({}), Bytes({0, 0, 0, 0}));
    // The list still holds "A" and "BC" from the read above, so the reader has to clear it even
    // when the count is 0.
    ASSERT_TRUE(VDragDrop::ReadObjectList(Bytes({0, 0, 0, 0}), &read));
    EXPECT_TRUE(read.isEmpty());

    // References are Windows-1251 text.
    const QByteArray cyrillic = VDragDrop::MakeObjectList({"Док"});
    EXPECT_EQ(cyrillic, Bytes({1, 0, 0, 0, 0xC4, 0xEE, 0xEA, 0}));
    ASSERT_TRUE(VDragDrop::ReadObjectList(cyrillic, &read));
    EXPECT_EQ(read, QStringList({"Док"}));
}

TEST(DragDropBlocks, FileListBytesBothWays)
{
    const QStringList paths = {"/a/b.txt", "/c/d", "/e/f.doc"};
    const QByteArray block = VDragDrop::MakeDropFiles(paths);
    // The size is the 20-byte header, 260 bytes for each path and one closing NUL: 21 + 780 = 801.
    ASSERT_EQ(block.size(), 21 + 3 * 260);
    // The first byte is the offset of the list, which starts right after the header at 20.
    QByteArray used = Bytes({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    used += "/a/b.txt";
    used += '\0';
    used += "/c/d";
    used += '\0';
    used += "/e/f.doc";
    used += '\0';
    used += '\0';
    // The paths lie close together, not 260 bytes apart: 20 + 9 + 5 + 9 for the header and the
    // paths with their NULs, and 1 for the end of the list.
    ASSERT_EQ(used.size(), 44);
    EXPECT_EQ(block.left(44), used);
    // The room that is left over is filled with zeros, not with stray memory.
    EXPECT_EQ(block.mid(44), QByteArray(801 - 44, '\0'));
    QStringList read;
    ASSERT_TRUE(VDragDrop::ReadDropFiles(block, &read));
    EXPECT_EQ(read, paths);

    // A path longer than the old 260-byte room still fits whole.
    const QString longPath = "/" + QString(400, QLatin1Char('x'));
    const QByteArray big = VDragDrop::MakeDropFiles({longPath, "/y"});
    ASSERT_TRUE(VDragDrop::ReadDropFiles(big, &read));
    EXPECT_EQ(read, QStringList({longPath, "/y"}));
}

TEST(DragDropBlocks, MalformedBlocksAreRefused)
{
    const QList<QByteArray> objectLists = {
        Bytes({}),
        Bytes({1, 0, 0}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF}),          // a negative count
        Bytes({2, 0, 0, 0, 0x41, 0}),             // one string short
        Bytes({1, 0, 0, 0, 0x41, 0x42}),          // no terminating NUL
        Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0}), // a count the block cannot hold
    };
    // A count must be checked against the bytes that follow. The last block announces 0x7FFFFFFF
    // strings and holds a single one.
    for (const QByteArray &block : objectLists) {
        SCOPED_TRACE(block.toHex().toStdString());
        EXPECT_FALSE(VDragDrop::ReadObjectList(block, nullptr));
    }
    QByteArray header = Bytes({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    QByteArray farOffset = header;
    // The offset 200 lies far beyond the 23 bytes of the finished block.
    farOffset[0] = char(200);
    // The length is given because the literal contains NULs, at which the constructor would
    // otherwise stop. The list itself is well formed, so the offset 4 is the only reason for
    // refusing the block.
    QByteArray smallOffset = header + QByteArray("x\0\0", 3);
    smallOffset[0] = char(4);
    const QList<QByteArray> fileLists = {
        Bytes({20, 0, 0}),
        header,                        // no list at all
        farOffset + QByteArray("a\0\0", 3), // the offset points past the block
        smallOffset,                   // the offset points into the header
        header + QByteArray("/a"),     // a path without its NUL
        header + QByteArray("/a\0", 3), // the list without its closing NUL
    };
    for (const QByteArray &block : fileLists) {
        SCOPED_TRACE(block.toHex().toStdString());
        EXPECT_FALSE(VDragDrop::ReadDropFiles(block, nullptr));
    }
    QString name;
    // A descriptor is a four-byte count followed by entries of 332 bytes. This one announces two
    // entries with room for one, and the block below announces one with no entry at all.
    QByteArray descriptor(4 + 332, '\0');
    descriptor[0] = 2;
    EXPECT_FALSE(VDragDrop::ReadFileGroupName(descriptor, &name));
    EXPECT_FALSE(VDragDrop::ReadFileGroupName(Bytes({1, 0, 0, 0}), &name));
}

TEST(DragDropEffects, OwnDataMovesCopiesOrLinksForeignDataCopies)
{
    struct Case
    {
        bool own;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction effect;
    };
    // For own data Ctrl copies and Alt links, but both together fall back to a move, as does
    // Shift. For foreign data the keys make no difference.
    const QList<Case> cases = {
        {true, Qt::NoModifier, Qt::MoveAction},
        {true, Qt::ControlModifier, Qt::CopyAction},
        {true, Qt::AltModifier, Qt::LinkAction},
        {true, Qt::ControlModifier | Qt::AltModifier, Qt::MoveAction},
        {true, Qt::ShiftModifier, Qt::MoveAction},
        {false, Qt::NoModifier, Qt::CopyAction},
        {false, Qt::ControlModifier, Qt::CopyAction},
        {false, Qt::AltModifier, Qt::CopyAction},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VDragDrop::ChooseDropEffect(c.own, c.modifiers), c.effect);
    const Qt::DropActions ours = Qt::CopyAction | Qt::MoveAction;
    // The wanted effect is kept if the source allows it. Otherwise a copy can become a move and a
    // move a link, but a link does not turn into a copy or a move.
    EXPECT_EQ(VDragDrop::MatchAllowedEffect(Qt::LinkAction, ours), Qt::IgnoreAction);
    EXPECT_EQ(VDragDrop::MatchAllowedEffect(Qt::CopyAction, Qt::MoveAction), Qt::MoveAction);
    EXPECT_EQ(VDragDrop::MatchAllowedEffect(Qt::MoveAction, Qt::LinkAction), Qt::LinkAction);
    EXPECT_EQ(VDragDrop::MatchAllowedEffect(Qt::MoveAction, ours), Qt::MoveAction);
}

// A list that keeps what is dropped on it and offers paths and references.
class DropList : public CReportCtrl
{
public:
    using CReportCtrl::CReportCtrl;
    struct Drop
    {
        int kind = -1;
        QStringList items;
        // Neither a row nor -1, so a target that was never filled in stands out.
        int target = -2;
        Qt::DropAction effect = Qt::IgnoreAction;
    };
    QList<Drop> drops;
    QList<int> highlights;
    int clears = 0;
    QStringList paths;
    QStringList references;

    int OnDropItems(int kind, const QStringList &items, int target, Qt::DropAction effect) override
    {
        drops.append({kind, items, target, effect});
        // The drop counts as taken, which the tests see as an accepted event.
        return 1;
    }
    // A row past the end of the list gives an empty string, the same as a row without a file.
    QString GetItemFilePath(int row) override { return paths.value(row); }
    QString GetItemReference(int row) override { return references.value(row); }
    void SetDropHighlight(int row) override { highlights.append(row); }
    void ClearDropHighlight() override { ++clears; }
};

class DropTest : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        // The fixture's plain list is replaced by the recording one. Deleting a child also removes
        // it from its parent, so the host does not delete it a second time.
        delete list;
        drop = new DropList(host.get());
        // Both pointers name the same object. This must come before AddColumns and the other
        // helpers, which work on the fixture's list.
        list = drop;
        list->setGeometry(0, 0, 420, 260);
        AddColumns({"Имя"});
        AddNumberedRows(5);
        Show();
    }
    // Sends an enter and a drop over the given display position and returns whether the drop was
    // accepted. Both events are handled before sendEvent returns, so they can live on the stack.
    // The source allows copy and move only, so a link is not available here.
    bool Drop(QMimeData *data, int position, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint point = CellPoint(position);
        const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(point, allowed, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QDropEvent event(QPointF(point), allowed, data, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(list->viewport(), &event);
        return event.isAccepted();
    }

    DropList *drop = nullptr;
};

TEST_F(DropTest, OwnReferencesArePreferredOverFiles)
{
    QMimeData data;
    // Both formats are offered and only the references may arrive, in a single call.
    data.setData(VDragDrop::ObjectListMimeType(), VDragDrop::MakeObjectList({"ref1", "ref2"}));
    data.setData(VDragDrop::DropFilesMimeType(), VDragDrop::MakeDropFiles({"/f"}));
    EXPECT_TRUE(Drop(&data, 2, Qt::ControlModifier));
    ASSERT_EQ(drop->drops.size(), 1);
    EXPECT_EQ(drop->drops.at(0).kind, VDragDrop::KindObjects);
    EXPECT_EQ(drop->drops.at(0).items, QStringList({"ref1", "ref2"}));
    EXPECT_EQ(drop->drops.at(0).target, list->RowAt(2));
    EXPECT_EQ(drop->drops.at(0).effect, Qt::CopyAction);
    // The highlight follows the row under the pointer and has to be cleared once the drop is over.
    EXPECT_EQ(drop->highlights.last(), list->RowAt(2));
    EXPECT_GE(drop->clears, 1);

    // An empty list still arrives as a drop of references.
    QMimeData empty;
    empty.setData(VDragDrop::ObjectListMimeType(), VDragDrop::MakeObjectList({}));
    EXPECT_TRUE(Drop(&empty, 0));
    EXPECT_EQ(drop->drops.last().kind, VDragDrop::KindObjects);
    EXPECT_TRUE(drop->drops.last().items.isEmpty());
    // Without keys, own data moves even when the list of references is empty.
    EXPECT_EQ(drop->drops.last().effect, Qt::MoveAction);
}

TEST_F(DropTest, FilesArriveFromOurBlockOrFromTheDesktop)
{
    QMimeData block;
    block.setData(VDragDrop::DropFilesMimeType(), VDragDrop::MakeDropFiles({"/tmp/a.txt", "/tmp/b.doc"}));
    EXPECT_TRUE(Drop(&block, 1, Qt::AltModifier));
    EXPECT_EQ(drop->drops.last().kind, VDragDrop::KindFiles);
    EXPECT_EQ(drop->drops.last().items, QStringList({"/tmp/a.txt", "/tmp/b.doc"}));
    EXPECT_EQ(drop->drops.last().effect, Qt::CopyAction); // foreign data copies whatever the keys

    QMimeData desktop;
    // The desktop offers URLs instead of our block. They must arrive as plain local paths, with
    // Cyrillic names intact.
    desktop.setUrls({QUrl::fromLocalFile("/home/u/Отчёт.odt")});
    EXPECT_TRUE(Drop(&desktop, 1));
    EXPECT_EQ(drop->drops.last().kind, VDragDrop::KindFiles);
    EXPECT_EQ(drop->drops.last().items, QStringList({"/home/u/Отчёт.odt"}));
}

TEST_F(DropTest, ALinkComesWithTheDescriptorsFileNameOnlyWhenThereIsOne)
{
    // The name starts at byte 76, which is 4 for the count and 72 into the first entry. Replacing
    // as many bytes as the name has keeps the size of the block.
    auto descriptor = [](int count, const QByteArray &name) {
        QByteArray block(4 + 332 * qMax(count, 1), '\0');
        block[0] = char(count);
        block.replace(76, name.size(), name);
        return block;
    };
    // The length 23 takes in the NUL after the 22 characters of the link.
    const QByteArray link("http://example.org/doc\0", 23);
    struct Case
    {
        int count; // -1: no descriptor
        QStringList items;
    };
    const QList<Case> cases = {
        {1, {"Страница.url", "http://example.org/doc"}},
        {2, {"http://example.org/doc"}},
        {-1, {"http://example.org/doc"}},
    };
    for (const Case &c : cases) {
        QMimeData data;
        data.setData(VDragDrop::LinkMimeType(), link);
        if (c.count >= 0)
            data.setData(VDragDrop::FileGroupMimeType(), descriptor(c.count, VCp1251::FromUnicode(u"Страница.url")));
        EXPECT_TRUE(Drop(&data, 0));
        EXPECT_EQ(drop->drops.last().kind, VDragDrop::KindLink);
        EXPECT_EQ(drop->drops.last().items, c.items);
    }
}

TEST_F(DropTest, DataWeDoNotTakeIsRefusedWithoutCallingTheOwner)
{
    QMimeData text;
    text.setText("plain");
    EXPECT_FALSE(Drop(&text, 0));
    QMimeData broken;
    // The block announces five references but holds one byte without a NUL. The format is known,
    // so the refusal comes from reading the content.
    broken.setData(VDragDrop::ObjectListMimeType(), Bytes({5, 0, 0, 0, 0x41}));
    EXPECT_FALSE(Drop(&broken, 0));
    EXPECT_TRUE(drop->drops.isEmpty());
}

TEST_F(DropTest, ADragCarriesTheSelectedRowsRenderedWhenAsked)
{
    drop->paths = {"/p/0", "/p/1", "", "/p/3", "/p/4"};
    drop->references = {"r0", "r1", "r2", "", "r4"};
    list->SelectItems(0, 1, 0);
    // The object is kept over a change of the selection: it reads the list when data is requested,
    // not when it is created.
    std::unique_ptr<QMimeData> data(list->CreateDragData());
    EXPECT_TRUE(data->hasFormat(VDragDrop::ObjectListMimeType()));
    QStringList read;
    ASSERT_TRUE(VDragDrop::ReadObjectList(data->data(VDragDrop::ObjectListMimeType()), &read));
    EXPECT_EQ(read, QStringList({"r0", "r1"}));
    ASSERT_TRUE(VDragDrop::ReadDropFiles(data->data(VDragDrop::DropFilesMimeType()), &read));
    EXPECT_EQ(read, QStringList({"/p/0", "/p/1"}));

    // A row without a file spoils the file list; a row without a reference ends the references.
    list->SelectItems(2, 4, 0);
    EXPECT_TRUE(data->data(VDragDrop::DropFilesMimeType()).isEmpty());
    EXPECT_TRUE(data->urls().isEmpty());
    ASSERT_TRUE(VDragDrop::ReadObjectList(data->data(VDragDrop::ObjectListMimeType()), &read));
    EXPECT_EQ(read, QStringList({"r0", "r1", "r2"}));
}

TEST_F(DropTest, MovingAPressedRowStartsTheDragAndEndsTheClick)
{
    drop->references = {"r0", "r1", "r2", "r3", "r4"};
    QStringList dragged;
    // The runner takes the place of the real drag, which would wait for the user. It is static and
    // refers to a local variable, so it must be reset before the test ends.
    CReportCtrl::SetDragRunner([&](QMimeData *data) {
        VDragDrop::ReadObjectList(data->data(VDragDrop::ObjectListMimeType()), &dragged);
        return Qt::MoveAction;
    });
    list->SelectItems(0, 0, 0);
    QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(2));
    // The event is built by hand so that it carries the left button as still held, which makes the
    // move a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(CellPoint(3)), list->viewport()->mapToGlobal(QPointF(CellPoint(3))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    CReportCtrl::SetDragRunner(nullptr);
    // The press on row 2 left the selection alone. The dragged rows are the selected row 0 and row
    // 3, which is under the pointer when the drag starts.
    EXPECT_EQ(dragged, QStringList({"r0", "r3"}));
    // The drag ends the click as a plain release over the row under the pointer.
    EXPECT_EQ(SelectedPositions(), QList<int>({3}));
}

} // namespace
