/*
 * Checks against a real server what text and icon the document list shows for documents that are
 * free, held, signed or have a second version. Two clients prepare the documents over their own
 * sessions, while a third login hands its session to the global client context, through which the
 * records are read back. A test first brings its documents into their states, then fetches a
 * record, wraps it in a list row and passes the row with the cell sources to BuildDocumentCell.
 * The built cells are compared with literal texts, so a change of wording or spacing shows up
 * here.
 */
#include "documentlistinfoitem.h"
#include "recordinganswerer.h"
#include "serverfixture.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vdocumentcells.h"
#include "vdocumentcolumns.h"
#include "vuploadheader.h"
#include "vusergroupcache.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

namespace {

constexpr TestTransport kTcp{"tcp", false, false};

// The document list's cells of documents in every state, read from a real
// server by the logged-in "ivanov" while "petrova" works beside him.
class DocumentCellsE2E : public ::testing::Test
{
protected:
    // A failed ASSERT in here skips the test body, but TearDown still runs. The caches are cleared
    // first so that nothing they hold from an earlier test in the same process carries over to
    // this fixture's new server.
    void SetUp() override
    {
        ClearUserGroupCaches();
        m_setup = m_server.Login(kTcp, QStringLiteral("ivanov"));
        m_other = m_server.Login(kTcp, QStringLiteral("petrova"));
        ASSERT_TRUE(m_setup->status.Succeeded()) << m_setup->status.GetText().toStdString();
        ASSERT_TRUE(m_other->status.Succeeded()) << m_other->status.GetText().toStdString();
        VFolderRecord folder;
        ASSERT_TRUE(m_setup->session->CreateFolder(ArchiveRoot(*m_setup), QStringLiteral("Общая"), folder,
                                                   m_setup->status));
        m_folder = folder.GetHFolder();

        // A second login of the same user keeps the session that reads the cells apart from
        // m_setup's, which makes the changes.
        auto me = m_server.Login(kTcp, QStringLiteral("ivanov"));
        ASSERT_TRUE(me->status.Succeeded());
        m_globals.Context().SetUserId(me->userId);
        // release() gives the session up to the context, so from here on m_me keeps the rest of
        // the login but cannot make calls; use Session() instead.
        m_globals.Context().SetServerSession(VAdoptOwned(me->session.release()));
        m_me = std::move(me);
    }
    // The context's session has to go here, while m_server is still alive: the fixture's members
    // are destroyed after TearDown.
    void TearDown() override { m_globals.Context().DeleteServerSession(); }

    VServerSession &Session() { return *m_globals.Context().ServerSession(); }

    // The outcome is left in the client's own status, so a caller can print the reason after a
    // false return.
    bool Take(TestClient &client, int32_t doc)
    {
        VTakeRecord take;
        take.SetDocument(VURL().MakeDocument(doc, 0));
        take.SetIntentions(QStringLiteral("правка"));
        take.SetTakeTime(VServerTime::Now());
        return client.session->TakeDocument(take, client.status);
    }
    // Gives the document a new file with this content. A short write counts as a failure, and
    // flush() pushes the buffered bytes out to the file before the session gets it. The temporary
    // file is deleted on return.
    bool Upload(TestClient &client, int32_t doc, const QByteArray &content)
    {
        QTemporaryFile file;
        if (!file.open() || file.write(content) != content.size() || !file.flush())
            return false;
        return client.session->PutDocumentFile(doc, file, QStringLiteral("вторая"), QDateTime(), 0, client.status);
    }
    // Reads through the context's session, not through the client that made the changes. EXPECT is
    // used because ASSERT cannot stand in a function that returns a value; after a failure the
    // record is still returned and the test goes on.
    VDocumentRecord Record(int32_t doc)
    {
        VDocumentRecord record;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetDocument(doc, 0, record, status)) << status.GetText().toStdString();
        return record;
    }

    // Declared first and so destroyed last: the clients and the globals below go away while the
    // server still exists.
    ServerFixture m_server{false};
    VClientGlobals m_globals;
    std::unique_ptr<TestClient> m_setup;
    std::unique_ptr<TestClient> m_other;
    std::unique_ptr<TestClient> m_me;
    int32_t m_folder = -1;
};

TEST_F(DocumentCellsE2E, CellsFollowTheStateOfEachDocument)
{
    TestClient &ivanov = *m_setup;
    // All five documents are created by ivanov, which is why the Author cell is expected to be
    // "ivanov" even where petrova is the holder.
    const int32_t free = NewDocumentWithFile(ivanov, m_folder, QStringLiteral("Свободный"), "текст");
    const int32_t mine = NewDocumentWithFile(ivanov, m_folder, QStringLiteral("Занятый мной"), "текст");
    const int32_t theirs = NewDocumentWithFile(ivanov, m_folder, QStringLiteral("Занятый другим"), "текст");
    const int32_t signedDoc = NewDocumentWithFile(ivanov, m_folder, QStringLiteral("Подписанный"), "текст");
    const int32_t versioned = NewDocumentWithFile(ivanov, m_folder, QStringLiteral("С версиями"), "текст");
    ASSERT_TRUE(Take(ivanov, mine)) << ivanov.status.GetText().toStdString();
    ASSERT_TRUE(Take(*m_other, theirs)) << m_other->status.GetText().toStdString();
    ASSERT_TRUE(ivanov.session->SignDocument(VURL().MakeDocument(signedDoc, 0), QStringLiteral("Утверждаю\r\nв срок"),
                                             QStringLiteral("без замечаний"), ivanov.status))
        << ivanov.status.GetText().toStdString();
    // Taken, given a second file and released again: the version becomes 2 and the holder is empty
    // once more.
    ASSERT_TRUE(Take(ivanov, versioned));
    ASSERT_TRUE(Upload(ivanov, versioned, "вторая версия текста"));
    ASSERT_TRUE(ivanov.session->ReleaseDocument(VURL().MakeDocument(versioned, 0), ivanov.status))
        << ivanov.status.GetText().toStdString();
    ASSERT_TRUE(ivanov.session->SetDocumentProperty(free, 0, QStringLiteral("ShortComment"),
                                                    QStringLiteral("строка один\r\nстрока два"), ivanov.status));

    // One row per state with the cells expected for it. Line breaks in one-line cells turn into
    // one space per character, so "\r\n" becomes two spaces: "строка один\r\nстрока два" is shown
    // as "строка один  строка два".
    const struct
    {
        const char *state;
        int32_t doc;
        const char16_t *name;
        const char16_t *version;
        const char16_t *holder;
        const char16_t *signedText;
        int signedIcon;
        const char16_t *signer;
        const char16_t *resolution;
        const char16_t *comment;
    } cases[] = {
        {"free", free, u"Свободный", u"1", u"", u"", 0, u"", u"", u"строка один  строка два"},
        {"held by me", mine, u"Занятый мной", u"1", u"ivanov", u"", 0, u"", u"", u""},
        {"held by another", theirs, u"Занятый другим", u"1", u"petrova", u"", 0, u"", u"", u""},
        {"signed", signedDoc, u"Подписанный", u"1", u"", u"Подписал: ivanov", 585, u"ivanov", u"Утверждаю  в срок", u""},
        {"with versions", versioned, u"С версиями", u"2", u"", u"", 0, u"", u"", u""},
    };
    // Taken from the context that SetUp filled, and shared by the rows of the loop as it would be
    // within one list.
    const VDocumentCellSources sources = VDocumentCellSources::FromContext();
    RecordingAnswerer answers;
    for (const auto &c : cases) {
        DocumentListInfoItem row(Record(c.doc));
        // Starts from an empty cell on each call, so no text or icon is left over from the column
        // read before.
        const auto cell = [&](int32_t column) {
            VDocumentCell built;
            EXPECT_EQ(BuildDocumentCell(column, row, sources, built), 1) << c.state << " column " << column;
            return built;
        };
        EXPECT_EQ(cell(VDocColumn::Name).text, QString::fromUtf16(c.name)) << c.state;
        EXPECT_EQ(cell(VDocColumn::Version).text, QString::fromUtf16(c.version)) << c.state;
        EXPECT_EQ(cell(VDocColumn::Holder).text, QString::fromUtf16(c.holder)) << c.state;
        EXPECT_EQ(cell(VDocColumn::Author).text, QStringLiteral("ivanov")) << c.state;
        const VDocumentCell signature = cell(VDocColumn::Signed);
        EXPECT_EQ(signature.text, QString::fromUtf16(c.signedText)) << c.state;
        EXPECT_EQ(signature.icon, c.signedIcon) << c.state;
        EXPECT_EQ(cell(VDocColumn::SignatureAuthor).text, QString::fromUtf16(c.signer)) << c.state;
        EXPECT_EQ(cell(VDocColumn::Resolution).text, QString::fromUtf16(c.resolution)) << c.state;
        EXPECT_EQ(cell(VDocColumn::Comment).text, QString::fromUtf16(c.comment)) << c.state;
        const QString signedAt = cell(VDocColumn::SignatureDate).text;
        // An icon of 0 marks the unsigned cases, so the date must be blank exactly there and
        // filled for the signed document.
        EXPECT_EQ(signedAt.trimmed().isEmpty(), c.signedIcon == 0) << c.state;
        EXPECT_FALSE(cell(VDocColumn::Modified).text.trimmed().isEmpty()) << c.state;
        // The server knows the size of the file only: the other counts stay empty.
        EXPECT_EQ(cell(VDocColumn::Bytes).text, QString::number(row.m_record.GetSize())) << c.state;
        EXPECT_EQ(cell(VDocColumn::Pages).text, QString()) << c.state;

        // Another list's row, with its own table of names, names the holder
        // the same way.
        DocumentListInfoItem other(Record(c.doc));
        // Made anew in each pass, so these names cannot come from what the first sources have
        // already gathered.
        const VDocumentCellSources otherSources = VDocumentCellSources::FromContext();
        const auto otherText = [&](int32_t column) {
            VDocumentCell built;
            BuildDocumentCell(column, other, otherSources, built);
            return built.text;
        };
        EXPECT_EQ(otherText(VDocColumn::Holder), QString::fromUtf16(c.holder)) << c.state;
        EXPECT_EQ(otherText(VDocColumn::SignatureAuthor), QString::fromUtf16(c.signer)) << c.state;
    }
    // Building the cells must not put up a message; if one was recorded, its text is printed with
    // the failure.
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join(QLatin1Char('|')).toStdString();
}

// Both values are written before the record is fetched, and one cell object is used for two
// columns, so the second build must replace the text of the first.
TEST_F(DocumentCellsE2E, PropertyColumnsReadTheActiveVersion)
{
    const int32_t doc = NewDocumentWithFile(*m_setup, m_folder, QStringLiteral("Отчёт"), "текст");
    ASSERT_TRUE(m_setup->session->SetVersionComment(doc, 0, QStringLiteral("итоговая"), m_setup->status));
    ASSERT_TRUE(m_setup->session->SetDocumentProperty(doc, 0, QStringLiteral("Description"),
                                                      QStringLiteral("годовой отчёт"), m_setup->status));
    const VDocumentCellSources sources = VDocumentCellSources::FromContext();
    DocumentListInfoItem row(Record(doc));
    VDocumentCell cell;
    BuildDocumentCell(VDocColumn::VersionComment, row, sources, cell);
    EXPECT_EQ(cell.text, QStringLiteral("итоговая"));
    BuildDocumentCell(VDocColumn::Description, row, sources, cell);
    EXPECT_EQ(cell.text, QStringLiteral("годовой отчёт"));
}

} // namespace
