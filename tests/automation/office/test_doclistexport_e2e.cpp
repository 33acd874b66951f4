// The document list of a folder made by the test, exported with command
// 32785 as the main menu gives it, and the written file read back.

#include "cflatheaderctrl.h"
#include "clientview.h"
#include "serverfixture.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vdoclistrefill.h"
#include "vframeservices.h"
#include "vhooks.h"
#include "vlistexport.h"
#include "vlistsheet.h"
#include "vdocumentcolumns.h"
#include "vurl.h"
#include "vsubscriptionhub.h"
#include "xlsxdump.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// The main window as the list needs it: the hub and the folders' parents.
class Frame : public VMessageTarget
{
public:
    // The hub gets first refusal. A message it claims is answered with the hub's own result, the
    // folder lookup below runs only for what it leaves, and everything else gets 0.
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        VLResult answer = 0;
        if (hub.HandleTableMessage(id, wParam, lParam, answer))
            return answer;
        if (id == RWM_RVMANAGER_GET_TREE_PARENT_FOLDER) {
            // lParam carries the address of a folder handle that serves as both question and
            // answer. When the folder is in the map, its parent is written over it and 1 is
            // returned. For an unknown folder the handle stays as it was and the answer is 0.
            auto *handle = reinterpret_cast<int32_t *>(lParam);
            const auto it = parents.find(*handle);
            if (it == parents.end())
                return 0;
            *handle = it->second;
            return 1;
        }
        return 0;
    }
    void Broadcast(const VWindowMessage &message)
    {
        VLResult answer = 0;
        // This is the sending direction. The message goes out through ForwardMessage rather than
        // through HandleWindowMessage above, and the answer is dropped.
        hub.ForwardMessage(message.id, message.wParam, message.lParam, answer);
    }

    VSubscriptionHub hub;
    std::map<int32_t, int32_t> parents;
};

// Timers that run only when the test ticks them.
class Clock : public VFrameTimerClock
{
public:
    void SetHandler(Handler handler) override { m_handler = std::move(handler); }
    // The interval is ignored and only the id is kept, so no real time passes. Starting a timer
    // twice leaves one entry in the set.
    void Start(int timerId, int) override { m_running.insert(timerId); }
    void Stop(int timerId) override { m_running.remove(timerId); }
    bool IsRunning(int timerId) const override { return m_running.contains(timerId); }
    int Period(int) const override { return 0; }
    void Tick(int timerId, int times)
    {
        // The running check is made anew in each round because the handler may stop its own timer.
        // Events are processed even in a round where the timer is not running, so work queued by
        // an earlier round still arrives.
        for (int i = 0; i < times; ++i) {
            if (m_handler && IsRunning(timerId))
                m_handler(timerId);
            QCoreApplication::processEvents();
        }
    }

private:
    Handler m_handler;
    QSet<int> m_running;
};

// Gives the column letters alone, by asking for a cell in a one-digit row and cutting off the last
// character. This also holds for columns with two letters, but would break with a row of two
// digits.
QString Letter(int position)
{
    QString name;
    MakeExcelCellName(position, 1, name);
    return name.chopped(1);
}

} // namespace

TEST(DocumentListExport, TheFolderAsShownGoesToTheFile)
{
    UiTest::App();
    VHooks::Scope hooks;
    ServerFixture server{false};
    VClientGlobals globals;
    Frame frame;
    Clock clock;

    // A folder of three documents made by another connection.
    auto setup = server.Login({"tcp", false, false}, QStringLiteral("admin"));
    VFolderRecord folder;
    VRequestStatus status;
    const int32_t root = ArchiveRoot(*setup);
    ASSERT_TRUE(setup->session->CreateFolder(root, QStringLiteral("Отчёт за квартал"), folder, status))
        << status.GetText().toStdString();
    // The three sizes differ, as the names do, so a row written in the wrong place shows up in the
    // size column as well as in the name column.
    const QList<QPair<QString, QByteArray>> documents{{QStringLiteral("Акт сверки"), QByteArray(1234, 'a')},
                                                      {QStringLiteral("Договор поставки"), QByteArray(56789, 'b')},
                                                      {QStringLiteral("Счёт"), QByteArray(7, 'c')}};
    QList<int32_t> handles;
    for (const auto &document : documents) {
        handles.append(NewDocumentWithFile(*setup, folder.GetHFolder(), document.first, document.second));
        ASSERT_GT(handles.last(), 0);
    }
    // The first is important and signed.
    const VURL marked = VURL().MakeDocument(handles.first(), 0);
    ASSERT_TRUE(setup->session->SetDocumentFlags(marked, VDocumentRecord::FlagImportant, 0, status))
        << status.GetText().toStdString();
    ASSERT_TRUE(setup->session->SignDocument(marked, QStringLiteral("Утверждаю"), QString(), status))
        << status.GetText().toStdString();
    // Frame answers a question about this folder's parent from this entry. Without it the lookup
    // would return 0.
    frame.parents[folder.GetHFolder()] = root;

    auto client = server.Login({"tcp", false, false}, QStringLiteral("admin"));
    ASSERT_TRUE(client->status.Succeeded());
    globals.Context().SetUserId(client->userId);
    globals.Context().SetUserHandle(client->userHandle);
    // release() gives up the raw pointer and the context takes the session over, so
    // client->session must not be used after this line. The session is ended through
    // DeleteServerSession at the end of the test.
    globals.Context().SetServerSession(VAdoptOwned(client->session.release()));
    globals.Context().SetMainWindow(nullptr, &frame);
    // The view keeps to the hand-driven clock. It is declared after the globals, the frame and the
    // clock, so even when an ASSERT leaves the test early it is destroyed before them.
    auto view = std::make_unique<ClientView>(nullptr, &clock);
    view->resize(900, 400);
    view->Initialize();
    // The selection reaches the view through the hub. The message carries the address of the
    // record, which therefore has to stay alive while it is handled.
    frame.Broadcast(MakeMessage<&RWM_TREE_ITEM_SELECTED>(1, &folder));
    // The ticks do something only if the selection has started the refill timer. The count of
    // three items below proves that the list was really filled.
    clock.Tick(VDocListRefill::kRefillTimer, 3);
    ASSERT_EQ(view->GetItemCount(), 3);

    // The importance and the signature as marks of their own, whatever words
    // the list keeps beside their icons, and the icon columns named.
    const int importance = view->Header()->GetOrderArray().indexOf(ClientView::DefinitionOf(VDocColumn::Importance));
    const int signature = view->Header()->GetOrderArray().indexOf(ClientView::DefinitionOf(VDocColumn::Signed));
    ASSERT_GE(importance, 0);
    ASSERT_GE(signature, 0);
    int markedPosition = -1;
    // The list decides the order of its rows, so the marked document is looked up by its handle
    // instead of being expected in first place.
    for (int position = 0; position < view->GetItemCount(); ++position) {
        if (view->ItemOf(view->RowAt(position))->m_record.GetHDoc() == handles.first())
            markedPosition = position;
    }
    ASSERT_GE(markedPosition, 0);
    const QString importanceCaption = DocumentColumnCaption(*FindDocumentColumn(VDocColumn::Importance));
    const QString signatureCaption = DocumentColumnCaption(*FindDocumentColumn(VDocColumn::Signed));
    EXPECT_FALSE(importanceCaption.isEmpty());
    EXPECT_FALSE(signatureCaption.isEmpty());
    {
        // The sheet is built in memory first, so the marks are checked even on a machine where the
        // written file cannot be read back.
        const VSheet sheet = BuildListSheet(*view, VListExportOptions(), VListBanding());
        ASSERT_NE(sheet.Cell(1, importance), nullptr);
        ASSERT_NE(sheet.Cell(1, signature), nullptr);
        EXPECT_EQ(sheet.Cell(1, importance)->text, importanceCaption);
        EXPECT_EQ(sheet.Cell(1, signature)->text, signatureCaption);
        // Sheet rows count from 0 here: captions are in row 1 and documents start in row 2. A
        // marked document at position 0 is thus in sheet row 2, which is row 3 in the file.
        const VSheetCell *important = sheet.Cell(markedPosition + 2, importance);
        ASSERT_NE(important, nullptr);
        EXPECT_EQ(important->text, QStringLiteral("!"));
        EXPECT_TRUE(sheet.Style(important->style).bold);
        EXPECT_EQ(sheet.Style(important->style).fontColour, 0xFF0000);
        const VSheetCell *signedCell = sheet.Cell(markedPosition + 2, signature);
        ASSERT_NE(signedCell, nullptr);
        EXPECT_EQ(signedCell->text, QString(QChar(0xD6)));
        // The character stands for the mark only in this font, so the text and the font name are
        // checked together.
        EXPECT_EQ(sheet.Style(signedCell->style).fontName, QStringLiteral("Symbol"));
        EXPECT_EQ(sheet.Style(signedCell->style).fontColour, 0x800000);
        EXPECT_FALSE(sheet.Style(signedCell->style).bold);
    }
    if (!XlsxReaderAvailable()) {
        // GTEST_SKIP returns from the test at once, so the closing steps at the end of the test
        // are repeated here, in the same order.
        view.reset();
        globals.Context().SetMainWindow(nullptr, nullptr);
        globals.Context().DeleteServerSession();
        GTEST_SKIP() << "openpyxl (python3-openpyxl) is not installed: the written file cannot be read back";
    }

    QStringList opened;
    const QString target = TestEnv::MakeDir(QStringLiteral("export"));
    VListExport::SetTargetFolder([&] { return target; });
    // The opener only notes the path and reports success. No desktop program starts, and the test
    // learns where the file was written.
    VListExport::SetFileOpener([&](const QString &path) {
        opened << path;
        return true;
    });
    VListExport::SetOptionsAsker([](QWidget *, VListExportOptions &) { return true; });
    VListExport::Install();
    // The main menu's command reaches the list while its pane is active.
    EXPECT_EQ(view->OnUpdateCmd(ID_EXPORT_TO_EXCEL), 1);
    EXPECT_TRUE(view->OnCmdMsg(ID_EXPORT_TO_EXCEL));
    ASSERT_EQ(opened.size(), 1);
    QString error;
    const QJsonObject dump = DumpXlsx(opened.first(), &error);
    ASSERT_FALSE(dump.isEmpty()) << error.toStdString();
    const QJsonObject cells = dump.value(QStringLiteral("cells")).toObject();
    // A cell that is absent gives an empty text, which the check for the row after the last
    // document relies on. The detour through QVariant is needed because QJsonValue::toString()
    // returns an empty text for a number such as 1234.
    auto value = [&](const QString &name) {
        return cells.value(name).toObject().value(QStringLiteral("value")).toVariant().toString();
    };

    // Captions of the shown columns in their order in row 2.
    CFlatHeaderCtrl *header = view->Header();
    const QList<int> order = header->GetOrderArray();
    int nameColumn = -1;
    int sizeColumn = -1;
    for (int position = 0; position < order.size(); ++position) {
        VHeaderItem item;
        header->GetItem(order.at(position), &item);
        // A header item may have no text of its own; the caption then comes from the column's
        // definition, which lParam points to by number.
        const QString caption = item.text.isEmpty() ? view->GetColumn(int(item.lParam))->caption : item.text;
        EXPECT_EQ(value(Letter(position) + QStringLiteral("2")), caption) << position;
        EXPECT_TRUE(cells.value(Letter(position) + QStringLiteral("2")).toObject().value(QStringLiteral("bold")).toBool());
        // Column 1 is the name, 7 the size.
        if (int(item.lParam) == ClientView::DefinitionOf(1))
            nameColumn = position;
        if (int(item.lParam) == ClientView::DefinitionOf(7))
            sizeColumn = position;
    }
    ASSERT_GE(nameColumn, 0);
    // The rows in the list's order from row 3, sizes as plain byte counts.
    for (int position = 0; position < view->GetItemCount(); ++position) {
        // Position 0 is in file row 3, so the three documents fill rows 3 to 5.
        const VDocumentRecord &record = view->ItemOf(view->RowAt(position))->m_record;
        EXPECT_EQ(value(Letter(nameColumn) + QString::number(position + 3)), record.GetName());
        // The size is compared only if its column is shown, while the name column is required
        // above.
        if (sizeColumn >= 0) {
            EXPECT_EQ(value(Letter(sizeColumn) + QString::number(position + 3)), QString::number(record.GetSize()));
        }
    }
    // Row 6 is the first one after the three documents and must be empty, so no extra row was
    // written.
    EXPECT_TRUE(value(Letter(nameColumn) + QStringLiteral("6")).isEmpty());
    EXPECT_EQ(value(Letter(importance) + QStringLiteral("2")), importanceCaption);
    EXPECT_EQ(value(Letter(signature) + QStringLiteral("2")), signatureCaption);
    const QString markedRow = QString::number(markedPosition + 3);
    const QJsonObject important = cells.value(Letter(importance) + markedRow).toObject();
    EXPECT_EQ(important.value(QStringLiteral("value")).toString(), QStringLiteral("!"));
    EXPECT_TRUE(important.value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(important.value(QStringLiteral("colour")).toString(), QStringLiteral("FF0000"));
    const QJsonObject signedCell = cells.value(Letter(signature) + markedRow).toObject();
    EXPECT_EQ(signedCell.value(QStringLiteral("value")).toString(), QString(QChar(0xD6)));
    EXPECT_EQ(signedCell.value(QStringLiteral("font")).toString(), QStringLiteral("Symbol"));
    EXPECT_EQ(signedCell.value(QStringLiteral("colour")).toString(), QStringLiteral("800000"));

    // The view goes first, while the frame and the session it was working with still exist. Then
    // the frame is taken out of the context, and the session is deleted last.
    view.reset();
    globals.Context().SetMainWindow(nullptr, nullptr);
    globals.Context().DeleteServerSession();
}
