/*
 * Tests links to documents and folders, mail about documents, creation from a template and the
 * dissolving of compound documents. The first two tests turn a kind number into a VLinkKind and
 * check the small text file built from it, without a session. The others run on the DocsE2E
 * fixture: they set up folders and documents on the server, make the tested call and check the
 * result, often by reading it back. Where a message to the user matters, a ScriptedAnswerer is
 * constructed before the call, and its Count() and LastText() show whether one appeared and what
 * it said.
 */
#include "diskfull.h"
#include "docsfixture.h"
#include "qstringprinter.h"
#include "vdoclinks.h"
#include "vsystemerrors.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

TEST(LinkFile, BytesAreExactForEveryKind)
{
    // The file is two lines ending in CRLF: a fixed header, then the kind's command with the
    // handle in brackets. The handle is written as an unsigned 32-bit number, so -1 comes out as
    // 4294967295 and no minus sign reaches the file.
    const struct
    {
        int kind;
        int32_t handle;
        QByteArray bytes;
    } cases[] = {
        {0, 123, "[OpenInterface]\r\nOpenDocument (123)\r\n"},
        {1, 123, "[OpenInterface]\r\nGotoDocument (123)\r\n"},
        {2, 7, "[OpenInterface]\r\nOpenFolder (7)\r\n"},
        {1, -1, "[OpenInterface]\r\nGotoDocument (4294967295)\r\n"},
    };
    for (const auto &c : cases) {
        VLinkKind kind;
        ASSERT_TRUE(GetLinkKind(c.kind, kind));
        // The file stays on disk after WriteLinkFile returns, so each pass removes the one it
        // made.
        const QString path = WriteLinkFile(c.handle, kind);
        ASSERT_TRUE(path.endsWith(QStringLiteral(".ads"))) << path.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes);
        QFile::remove(path);
    }
    VLinkKind kind;
    GetLinkKind(1, kind);
    // The header takes 17 bytes with its CRLF and "GotoDocument (123)" takes 20 with its own, 37
    // together; a terminating zero or a byte order mark would break the sum.
    EXPECT_EQ(MakeLinkFileBytes(123, kind).size(), 37);
}

TEST(LinkFile, KindTextsAndUnknownKind)
{
    // Kinds 0 and 1 share a title, so their links differ by verb and command; kind 2 has three
    // texts of its own.
    const struct
    {
        int kind;
        QString command, verb, title;
    } cases[] = {
        {0, "OpenDocument", "Открыть", "Ссылка на"},
        {1, "GotoDocument", "Перейти на", "Ссылка на"},
        {2, "OpenFolder", "Перейти в папку", "Ссылка в папку"},
    };
    for (const auto &c : cases) {
        VLinkKind kind;
        EXPECT_TRUE(GetLinkKind(c.kind, kind));
        EXPECT_EQ(kind.command, c.command);
        EXPECT_EQ(kind.verb, c.verb);
        EXPECT_EQ(kind.title, c.title);
    }
    // Filled beforehand to show that an unknown kind clears all three fields. A caller that
    // ignores the false result is left with empty texts, not with those of an earlier kind.
    VLinkKind kind{"x", "y", "z"};
    EXPECT_FALSE(GetLinkKind(3, kind));
    EXPECT_TRUE(kind.command.isEmpty() && kind.verb.isEmpty() && kind.title.isEmpty());
}

using LinksE2E = DocsE2E;

TEST_F(LinksE2E, DocumentLinkLiesBesideItsTargetAndCarriesTheLinkFile)
{
    const int32_t folder = NewFolder(QStringLiteral("Ссылки"));
    const QString source = WriteFile(QStringLiteral("Договор.doc"), "text");
    // The values set here come back in the link: folder and category unchanged, name and extension
    // in its name, and the short comment after the verb.
    VDocumentRecord target;
    target.SetName(QStringLiteral("Договор"));
    target.SetExtension(QStringLiteral(".doc"));
    target.SetHFolder(folder);
    target.SetCategory(3);
    target.SetShortComment(QStringLiteral("Поставка"));
    target.SetAuthorId(m_client->userId);
    VDocumentRecord stored;
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateDocument(target, stored, status)) << status.GetText().toStdString();
    ASSERT_TRUE(UploadDocumentFile(Session(), stored.GetHDoc(), source, QString(), QDateTime(), 0, status));

    // A link's comment starts with the verb and the target's name without extension, then an empty
    // line and the target's own short comment.
    const struct
    {
        int kind;
        QString commentStart;
        QByteArray command;
    } cases[] = {{0, "Открыть Договор\r\n\r\nПоставка", "OpenDocument"},
                 {1, "Перейти на Договор\r\n\r\nПоставка", "GotoDocument"}};
    for (const auto &c : cases) {
        // A new answerer for each kind makes the zero count below apply to this link alone.
        ScriptedAnswerer answerer;
        const int32_t link = CreateDocumentLink(stored, c.kind);
        ASSERT_NE(link, kNoLinkDocument);
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
        VDocumentRecord made;
        ASSERT_TRUE(Session().GetDocument(link, 0, made, status));
        // Both kinds have the same title, so the second pass makes a link with the same name in
        // the same folder, and that must succeed too.
        EXPECT_EQ(made.GetName(), QStringLiteral("Ссылка на Договор.doc"));
        EXPECT_EQ(made.GetHFolder(), folder);
        EXPECT_EQ(made.GetCategory(), 3);
        EXPECT_TRUE(made.GetShortComment().startsWith(c.commentStart)) << made.GetShortComment().toStdString();
        // The handle in the file is the target's, not that of the link document which carries the
        // file.
        EXPECT_EQ(Content(link), "[OpenInterface]\r\n" + c.command + " (" + QByteArray::number(stored.GetHDoc()) +
                                     ")\r\n");
    }
}

// The temporary folder's disk refusing the link file: the user is told why,
// and no document (let alone an empty one) is made on the server.
TEST_F(LinksE2E, ALinkFileTheDiskRefusesMakesNoDocumentAndIsShown)
{
    const int32_t folder = NewFolder(QStringLiteral("Ссылки на полном диске"));
    VDocumentRecord target;
    target.SetName(QStringLiteral("Смета"));
    target.SetExtension(QStringLiteral(".txt"));
    target.SetHFolder(folder);
    target.SetAuthorId(m_client->userId);
    VDocumentRecord stored;
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateDocument(target, stored, status)) << status.GetText().toStdString();
    // Counted after the target is created, so an unchanged count later means that no link document
    // was added beside it.
    const qsizetype before = Documents(folder).size();
    // Other .ads files may already lie in the temporary folder, so the listing is compared before
    // and after instead of being expected empty. A half-written file left behind would appear as
    // an extra name.
    const QStringList linksBefore = QDir(QDir::tempPath()).entryList({QStringLiteral("*.ads")}, QDir::Files);

    ScriptedAnswerer answerer;
    int32_t link = 0;
    {
        // Room for half the link file.
        DiskFull full(16);
        // 16 bytes end inside the header line, which needs 17, so the limit strikes whatever the
        // length of the handle. The DiskFull object lives for this one call, and the checks below
        // run after its destruction.
        link = CreateDocumentLink(stored, 0);
    }
    EXPECT_EQ(link, kNoLinkDocument);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_TRUE(answerer.LastText().contains(QStringLiteral(".ads"))) << answerer.LastText().toStdString();
    // EFBIG is the error for a file growing past the permitted size, so its text is expected here
    // and not that of ENOSPC.
    EXPECT_TRUE(answerer.LastText().contains(FormatSystemError(EFBIG))) << answerer.LastText().toStdString();
    EXPECT_EQ(Documents(folder).size(), before);
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({QStringLiteral("*.ads")}, QDir::Files), linksBefore);
}

TEST_F(LinksE2E, FolderLinkLiesInTheFolderAndARefusalIsShown)
{
    const int32_t hFolder = NewFolder(QStringLiteral("Папка для ссылки"));
    VFolderRecord folder;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetFolder(hFolder, folder, status));
    VDocumentRecord created;
    {
        // The block ends this answerer's life before the one for the refusal is constructed, which
        // keeps the two counts apart.
        ScriptedAnswerer answerer;
        ASSERT_TRUE(CreateFolderLink(folder, 2, created));
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    }
    // The name is the title of kind 2 plus the folder's name; the comment is its verb plus the
    // same name.
    EXPECT_EQ(created.GetName(), QStringLiteral("Ссылка в папку Папка для ссылки"));
    EXPECT_EQ(created.GetShortComment(), QStringLiteral("Перейти в папку Папка для ссылки"));
    EXPECT_EQ(Content(created.GetHDoc()), "[OpenInterface]\r\nOpenFolder (" + QByteArray::number(hFolder) + ")\r\n");

    // A folder that does not exist: the link file was written, the server refuses.
    VFolderRecord missing;
    missing.SetHFolder(987654);
    missing.SetName(QStringLiteral("нет"));
    ScriptedAnswerer answerer;
    VDocumentRecord none;
    // The result is true although the server refuses the document, so it is no proof that a link
    // exists. The refusal shows in the single message counted below.
    EXPECT_TRUE(CreateFolderLink(missing, 2, none));
    EXPECT_EQ(answerer.Count(), 1);
}

TEST_F(LinksE2E, MailOfOneDocumentDescribesItInEightLines)
{
    const int32_t folder = NewFolder(QStringLiteral("Почта"));
    const QString path = WriteFile(QStringLiteral("письмо.txt"), QByteArray(3000, 'a'));
    VDocumentRecord record;
    record.SetName(QStringLiteral("письмо"));
    record.SetExtension(QStringLiteral(".txt"));
    record.SetHFolder(folder);
    record.SetCategory(3);
    record.SetAuthorId(m_client->userId);
    VDocumentRecord stored;
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateDocument(record, stored, status));
    ASSERT_TRUE(UploadDocumentFile(Session(), stored.GetHDoc(), path, QString(), QDateTime(), 0, status));
    // Read again after the upload, so that the record compared with the mail holds the server's
    // state with the file in place.
    ASSERT_TRUE(Session().GetDocument(stored.GetHDoc(), 0, stored, status));

    VMailMessage sent;
    // The sender puts the finished message into sent, where its subject, note and attachments can
    // be examined after the call.
    SetMailSender([&sent](const VMailMessage &mail) {
        sent = mail;
        return 0;
    });
    QList<VDocumentRecord> records{stored};
    ScriptedAnswerer answerer;
    EXPECT_EQ(SendDocumentsByMail({path}, records, QString()), 0);
    // The document's own name, as it is: no capital put in.
    EXPECT_EQ(sent.subject, QStringLiteral("Документ Tessivo 'письмо'"));
    // The description ends at the first empty line and the closing sentence comes after it, so
    // section 0 is the description alone. The line count is asserted before the indexes 0 to 7 are
    // used.
    const QString description = sent.note.section(QStringLiteral("\r\n\r\n"), 0, 0);
    const QStringList lines = description.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 8) << description.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Документ: письмо.txt"));
    EXPECT_EQ(records[0].GetName(), QStringLiteral("письмо")) << "the record keeps its name";
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Автор: ")));
    EXPECT_EQ(lines[2], QStringLiteral("Версия: %1").arg(stored.GetVersion()));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Полный путь:\\Архив\\Почта"))) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("Размер: ")));
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("Тип: ")));
    EXPECT_TRUE(sent.note.endsWith(QStringLiteral("Документ отправлен с помощью Tessivo")));
    ASSERT_EQ(sent.attachments.size(), 1);
    EXPECT_EQ(sent.attachments[0].path, path);
    EXPECT_EQ(sent.attachments[0].name, QStringLiteral("письмо.txt"));
    EXPECT_EQ(sent.attachments[0].position, -1);

    // Two documents, with an introduction and the extra lines.
    stored.SetRegNo(QStringLiteral("15/3"));
    stored.SetHolderId(m_client->userId);
    // The same document twice still counts as two: the subject and closing sentence turn plural,
    // and both attachments are kept although their paths are equal.
    QList<VDocumentRecord> two{stored, stored};
    const VMailMessage mail = BuildDocumentsMail({path, path}, two, QStringLiteral("Здравствуйте"), kMailFullDescriptions);
    EXPECT_EQ(mail.subject, QStringLiteral("Документы Tessivo"));
    EXPECT_TRUE(mail.note.startsWith(QStringLiteral("Здравствуйте\r\n\r\nДокумент: ")));
    EXPECT_TRUE(mail.note.contains(QStringLiteral("\r\nДержатель: ")));
    EXPECT_TRUE(mail.note.contains(QStringLiteral("\r\nРегистрационный номер: 15/3")));
    EXPECT_TRUE(mail.note.endsWith(QStringLiteral("Документы отправлены с помощью Tessivo")));
    EXPECT_EQ(mail.attachments.size(), 2);
    // A null record gives a fixed error text instead of being dereferenced.
    EXPECT_EQ(BuildDocumentDescription(nullptr), QStringLiteral("Ошибка."));
}

TEST_F(LinksE2E, DocumentFromTemplateAndItsFailures)
{
    const int32_t folder = NewFolder(QStringLiteral("Бланки для теста"));
    const int32_t templ = NewDocument(folder, QStringLiteral("Бланк"), "blank");
    ASSERT_GT(templ, 0);
    VDocumentRecord record;
    record.SetName(QStringLiteral("По бланку"));
    record.SetHFolder(folder);
    record.SetCategory(3);
    record.SetAuthorId(m_client->userId);
    // The new handle is written into the record passed in, and the document starts with the
    // template's content, here "blank".
    ASSERT_TRUE(CreateServerDocument(templ, record));
    EXPECT_GT(record.GetHDoc(), 0);
    EXPECT_EQ(Content(record.GetHDoc()), "blank");

    VDocumentRecord other;
    other.SetName(QStringLiteral("Без бланка"));
    other.SetHFolder(folder);
    VRequestStatus status;
    // With a status pointer the failure comes back in the status. The same call without one,
    // below, has to tell the user by a message that names the document.
    EXPECT_FALSE(CreateServerDocument(987654, other, &status));
    EXPECT_TRUE(status.Failed());
    ScriptedAnswerer answerer;
    EXPECT_FALSE(CreateServerDocument(987654, other));
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_TRUE(answerer.LastText().startsWith(QStringLiteral("Ошибка при создании нового документа.")));
    EXPECT_TRUE(answerer.LastText().contains(QStringLiteral("Без бланка")));
}

TEST_F(LinksE2E, DissolvingACompoundDocumentDetachesEveryPart)
{
    const int32_t folder = NewFolder(QStringLiteral("Составные"));
    auto make = [&](const QString &name) { return NewCard(folder, name, QString()); };
    const int32_t master = make(QStringLiteral("Мастер"));
    const int32_t plain = make(QStringLiteral("Простой"));
    QList<int32_t> parts{make(QStringLiteral("Часть 1")), make(QStringLiteral("Часть 2"))};
    for (const int32_t part : parts) {
        VCompoundLink link;
        link.SetHMaster(master);
        link.SetHPart(part);
        VRequestStatus status;
        ASSERT_TRUE(Session().AddSubordinateDocument(link, status)) << status.GetText().toStdString();
    }
    QList<VCompoundLink> links;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetSubordinateDocuments(master, links, status));
    // Two links must exist before the call, or the empty list at the end would prove nothing about
    // detaching.
    ASSERT_EQ(links.size(), 2);

    ScriptedAnswerer answerer;
    // A document without parts is no error: there is nothing to detach, so the result is true and
    // no message appears.
    EXPECT_TRUE(DissolveCompoundDocument(Session(), plain));
    EXPECT_TRUE(DissolveCompoundDocument(Session(), master));
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    // links still holds the two earlier entries here, so the query must also empty the list it is
    // given.
    ASSERT_TRUE(Session().GetSubordinateDocuments(master, links, status));
    EXPECT_TRUE(links.isEmpty());

    // For a master that does not exist the result is false with one message; the count was 0 until
    // this call.
    EXPECT_FALSE(DissolveCompoundDocument(Session(), 987654));
    EXPECT_EQ(answerer.Count(), 1);
}

} // namespace
