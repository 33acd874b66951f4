// Pasting, deleting, replacing the content and printing documents against
// a document server on loopback, with the local file cache of the client.

#include "cachefixture.h"
#include "docsfixture.h"
#include "uitestsupport.h"

#include "localfilemanager.h"
#include "testenv.h"
#include "vclientmessages.h"
#include "vcontrolid.h"
#include "vcreationdialogsui.h"
#include "vdlgregister.h"
#include "vdocdialogs.h"
#include "vdoclistoperations.h"
#include "vdocmanipulator.h"
#include "veventsounds.h"
#include "vregistry.h"
#include "vregkey.h"
#include "vcp1251.h"
#include "vdoclinks.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

namespace {

// The registration dialogs as an import meets them, without windows: a card
// is made on the server as the real dialog makes it on OK.
class QuietDialogs : public VDocumentDialogs
{
public:
    // Skips any window and creates the card at once. A server failure comes back as IdCancel and
    // its status is dropped, so to the caller it looks like a user who closed the dialog. `source`
    // and `record` change only on success, apart from the category and author set beforehand.
    int RegisterInternal(VDocumentRecord &record, int &source, QString &, VCardResult &, int) override
    {
        record.SetCategory(3);
        record.SetAuthorId(VClientContext::Instance()->UserId());
        VDocumentRecord stored;
        VRequestStatus status;
        if (!VClientContext::Instance()->ServerSession()->CreateDocument(record, stored, status))
            return VMB::IdCancel;
        // The caller goes on with the record as the server stored it, which is how the handle of
        // the new document reaches it.
        record = stored;
        source = 0;
        return VMB::IdOk;
    }
    // The outgoing and card sheet dialogs answer as if cancelled and leave their arguments alone,
    // so a path that gets here ends as a cancelled card.
    int RegisterOutgoing(VDocumentRecord &, int &, QString &, VCardResult &, int) override { return VMB::IdCancel; }
    int CardSheet(VDocumentRecord &, int &, QString &, VCardResult &) override { return VMB::IdCancel; }
    // Picks kind 3 without asking, so the caller goes on as after OK.
    int ChooseNewDocumentKind(int &kind, int32_t, const QString &) override
    {
        kind = 3;
        return VMB::IdOk;
    }
    int AddDocuments(VDocCreateParams &) override { return VMB::IdOk; }
    bool ChooseFiles(QStringList &, const QString &) override { return false; }
    bool ChooseFolder(QString &) override { return false; }
};

// Stands in for the real sounds so a test can tell a beep from silence by a number. PlayFile
// reports success without playing anything.
class CountingSounds : public VEventSounds
{
public:
    void Beep() override { ++beeps; }
    bool PlayFile(const QString &) override { return true; }
    // Not reset anywhere. Each test has its own fixture object, so the count starts at 0 per test
    // and sums over its whole body.
    int beeps = 0;
};

// A program that writes its arguments, one per line, to a file; the file
// appears whole once the program is done.
QString MakeRecorder(const QString &path, const QString &output)
{
    // The script writes to "<output>.part" and then renames it. Both names lie in one directory,
    // so a reader polling for the final name does not meet a half-written file. Called with the
    // arguments --print and /a/b.txt it leaves two lines, "--print" and "/a/b.txt". "$@" in quotes
    // keeps an argument with spaces on one line.
    const QByteArray text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + QFile::encodeName(output)
                            + ".part\"\nmv \"" + QFile::encodeName(output) + ".part\" \"" + QFile::encodeName(output)
                            + "\"\n";
    EXPECT_TRUE(TestEnv::WriteFile(path, text));
    // Without the execute bit the script could not be started as a program.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QStringList Recorded(const QString &output)
{
    // The recorder runs as a process of its own and may finish after the call that started it, so
    // its output is polled every 10 ms for up to 20 seconds. If the time runs out the read goes
    // ahead anyway, and the comparison in the test has to catch it.
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(output) && !deadline.hasExpired())
        QThread::msleep(10);
    // The last line ends in a newline, so a plain split would add an empty piece at the end.
    // Skipping empty parts drops it, but it would hide an empty argument too.
    return QString::fromUtf8(TestEnv::ReadFile(output)).split(u'\n', Qt::SkipEmptyParts);
}

void SetClassKey(const QString &path, const QString &value)
{
    VRegKey key;
    // A failed ASSERT leaves only this helper, not the test that called it. The test then runs on
    // with the key missing.
    ASSERT_EQ(key.Create(VRegistry::ClassesRoot, path, QString(), VRegistry::OptionNonVolatile, VRegistry::KeyAllAccess),
              0);
    ASSERT_EQ(key.SetStringValue(value, QString()), 0);
}

class DocumentMovesE2E : public DocsE2E
{
protected:
    // Runs once before the first test of the suite, because Qt widgets cannot be built before
    // there is an application object.
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        RegisterClientMessages();
        DocsE2E::SetUp();
        std::unique_ptr<LocalFileManager> cache = m_folders.Open();
        // Taken before release() empties the unique_ptr. From the next line on the context owns
        // the cache. This pointer is only borrowed for looking into the index and must not be
        // deleted.
        m_cache = cache.get();
        Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache.release()));
        // The instance setters receive addresses of fixture members, so whatever is set here has
        // to be cleared before the fixture is destroyed. TearDown does that.
        VDocumentDialogs::SetInstance(&m_dialogs);
        VEventSounds::SetInstance(&m_sounds);
    }
    // Clears the global instances first, while the objects they point to still have their fixture,
    // and only then lets the base class take its part down. This also covers a test that put other
    // dialogs in place of m_dialogs.
    void TearDown() override
    {
        VEventSounds::SetInstance(nullptr);
        VDocumentDialogs::SetInstance(nullptr);
        DocsE2E::TearDown();
    }

    VDocEnvironment Environment()
    {
        VDocEnvironment environment = VDocEnvironment::FromContext();
        // Messages are recorded instead of delivered, and the sender gets 0 as the answer. The
        // lambda captures the fixture, so an operation built from this environment must not
        // outlive the test.
        environment.send = [this](VMessageId id, VWParam wParam, VLParam lParam) -> VLResult {
            m_sent.append({id, wParam, lParam});
            return 0;
        };
        return environment;
    }
    bool Exists(int32_t hDoc)
    {
        VDocumentRecord record;
        VRequestStatus status;
        // False means that the request failed for whatever reason, not only that the document is
        // gone.
        return Session().GetDocumentInfo(hDoc, 0, record, status);
    }
    QList<int32_t> Handles(int32_t folder)
    {
        QList<int32_t> handles;
        for (const VDocumentRecord &record : Documents(folder))
            handles.append(record.GetHDoc());
        return handles;
    }
    // The document's file placed in the cache for viewing; its path.
    QString Cached(VDocumentRecord &record)
    {
        VDocManipulator operation(Environment());
        QString path;
        // EXPECT is used because the ASSERT macros need a function returning void. If this fails
        // the caller still gets `path`, possibly empty. A copy must be made this way before a test
        // can check what happens to it.
        EXPECT_EQ(operation.GetLatestVersion(record, &path, VDocManipulator::ModeView, 1, nullptr, nullptr, 0), 1);
        return path;
    }
    // A document of a given file type with content as its first file.
    int32_t NewTypedDocument(int32_t folder, const QString &name, const QByteArray &content, const QString &extension)
    {
        // Two documents with the same extension share this path. That works because each file is
        // uploaded before the function returns.
        const QString path = WriteFile(QStringLiteral("typed/file") + extension, content);
        VDocumentRecord record;
        record.SetName(name);
        record.SetExtension(extension);
        record.SetHFolder(folder);
        record.SetCategory(3);
        VDocumentRecord stored;
        VRequestStatus status;
        // The upload runs only if the card was created, and the message printed belongs to
        // whichever step failed. The handle is returned even then, so a caller that depends on it
        // checks that it is above 0.
        EXPECT_TRUE(Session().CreateDocument(record, stored, status)
                    && UploadDocumentFile(Session(), stored.GetHDoc(), path, QString(), QDateTime(), 0, status))
            << status.GetText().toStdString();
        return stored.GetHDoc();
    }
    static QString Reference(int32_t folder, int32_t hDoc)
    {
        // `folder` is the folder the document is taken from. Paste has no other argument for the
        // source, so a move learns from this reference which folder to empty and refresh.
        return VURL().MakeDocumentInFolder(folder, hDoc, 0).GetText();
    }
    QList<VLParam> TreeUpdates() const
    {
        // Keeps the order of sending and any repeats, so comparing with a list checks both. lParam
        // carries the folder handle. Steps that need only their own updates clear m_sent first.
        QList<VLParam> folders;
        for (const auto &[id, wParam, lParam] : m_sent) {
            if (id == RWM_TREE_UPDATE_ITEM)
                folders.append(lParam);
        }
        return folders;
    }

    CacheFolders m_folders{QStringLiteral("paste")};
    LocalFileManager *m_cache = nullptr;
    QuietDialogs m_dialogs;
    CountingSounds m_sounds;
    QList<std::tuple<VMessageId, VWParam, VLParam>> m_sent;
};

// The steps build on each other: after the first move both letters are in `to`, which is why later
// references name it as their source. One answerer with no scripted answers watches the whole
// test.
TEST_F(DocumentMovesE2E, MovingDocumentsAndFoldersBetweenFolders)
{
    const int32_t from = NewFolder(QStringLiteral("Почта на разбор"));
    const int32_t to = NewFolder(QStringLiteral("Архив писем"));
    const int32_t first = NewDocument(from, QStringLiteral("Письмо 1"), "один");
    const int32_t second = NewDocument(from, QStringLiteral("Письмо 2"), "два");
    ScriptedAnswerer answerer;

    VDocManipulator operation(Environment());
    // An empty list is not an error. It returns 0 and, as the checks below show, asks nothing.
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {}, to, VDocManipulator::PasteMove), 0);
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {Reference(from, first), Reference(from, second)}, to,
                              VDocManipulator::PasteMove),
              1);
    EXPECT_TRUE(Handles(from).isEmpty());
    EXPECT_EQ(Handles(to).size(), 2);
    EXPECT_EQ(Content(first), "один") << "a move keeps the content";
    // Two documents were moved, yet each folder is refreshed once, the source before the target.
    EXPECT_EQ(TreeUpdates(), (QList<VLParam>{VLParam(from), VLParam(to)}));
    EXPECT_EQ(answerer.Count(), 0);

    // Into the folder it is in: a beep and nothing else.
    m_sent.clear();
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {Reference(to, first)}, to, VDocManipulator::PasteMove), 0);
    // The count covers the whole test, so it also shows that the empty paste and the successful
    // move made no sound.
    EXPECT_EQ(m_sounds.beeps, 1);
    EXPECT_EQ(Handles(to).size(), 2);
    EXPECT_TRUE(TreeUpdates().isEmpty());

    // A document the server does not have ends the paste with its error.
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {Reference(to, 999999)}, from, VDocManipulator::PasteMove),
              0);
    ASSERT_EQ(answerer.Count(), 1);
    // In a message box style the bits under 0xF0 select the icon and those under 0xF the buttons,
    // so the mask compares the icon alone.
    EXPECT_EQ(answerer.Questions().last().style & 0xF0, VMB::IconHand);

    // Folders move into other folders; never into themselves; a copy leaves
    // the server as it was but refreshes both tree items.
    const int32_t child = NewFolder(QStringLiteral("Дела 2025"));
    // The reference names m_root as the parent, so that is the source folder whose tree item is
    // expected below.
    const QString folderReference = VURL().MakeFolderInFolder(m_root, child).GetText();
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {folderReference}, child, VDocManipulator::PasteMove), 0);
    // Drops whatever the refused paste may have sent, so that the list below holds only the
    // updates of the copy.
    m_sent.clear();
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {folderReference}, to, VDocManipulator::PasteCopy), 1);
    EXPECT_TRUE(SubFolders(to).isEmpty());
    EXPECT_EQ(TreeUpdates(), (QList<VLParam>{VLParam(m_root), VLParam(to)}));
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {folderReference}, to, VDocManipulator::PasteMove), 1);
    const VFolderRecordArray moved = SubFolders(to);
    ASSERT_EQ(moved.size(), 1);
    // The same handle shows that the folder itself was moved and not made anew.
    EXPECT_EQ(moved.at(0).GetHFolder(), child);
    // Still only the question about the missing document, so moving the folder into itself was
    // refused without a message.
    EXPECT_EQ(answerer.Count(), 1);
}

TEST_F(DocumentMovesE2E, CopyingGoesThroughTheCardInCopyMode)
{
    const int32_t from = NewFolder(QStringLiteral("Проекты договоров"));
    const int32_t to = NewFolder(QStringLiteral("Копии договоров"));
    const int32_t original = NewDocument(from, QStringLiteral("Договор поставки"), "условия поставки");
    VCreationDialogsUi windows;
    // Replaces the quiet dialogs, which would create the card without a window. This test needs
    // the real card to type into.
    VDocumentDialogs::SetInstance(&windows);
    ScriptedAnswerer answerer;

    VDocManipulator operation(Environment());
    // Two documents at once are refused before any card opens.
    const int32_t other = NewDocument(from, QStringLiteral("Акт"), "акт");
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {Reference(from, original), Reference(from, other)}, to,
                              VDocManipulator::PasteCopy),
              0);
    ASSERT_EQ(answerer.Count(), 1);
    // The refusal is a single message for the whole paste. Neither of the two documents is copied.
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Только один документ можно скопировать!"));
    EXPECT_TRUE(Handles(to).isEmpty());

    // Cancelling the card copies nothing.
    UiTest::WhenModal([](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }, 20000);
    // The reaction to the dialog is set up before this call because the card is modal: Paste does
    // not return until something closes it.
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {Reference(from, original)}, to,
                              VDocManipulator::PasteCopy),
              0);
    EXPECT_TRUE(Handles(to).isEmpty());

    // Filled inside the callback while Paste is still running, so it can be compared only after
    // Paste has returned.
    QString proposed;
    UiTest::WhenModal(
        [&proposed](QWidget *dialog) {
            auto *name = FindControlAs<QLineEdit>(dialog, VDlgRegisterBase::kNameId);
            ASSERT_NE(name, nullptr);
            proposed = name->text();
            // The typed name differs from the proposed one, so the name check further down proves
            // that the copy takes its name from the card as it was on OK.
            name->setText(QStringLiteral("Договор поставки (копия)"));
            if (auto *ok = FindControlAs<QPushButton>(dialog, 1))
                QTest::mouseClick(ok, Qt::LeftButton);
        },
        20000);
    m_sent.clear();
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteReferences, {Reference(from, original)}, to,
                              VDocManipulator::PasteCopy),
              1);
    // The card proposes the name of the original with "новый " before it and a space after it. The
    // comparison is exact, so the trailing space counts.
    EXPECT_EQ(proposed, QStringLiteral("новый Договор поставки "));
    const VDocumentRecordArray copies = Documents(to);
    ASSERT_EQ(copies.size(), 1);
    // A copy gets a handle of its own, whereas a move keeps the old one.
    EXPECT_NE(copies.at(0).GetHDoc(), original);
    EXPECT_EQ(copies.at(0).GetName(), QStringLiteral("Договор поставки (копия)"));
    EXPECT_EQ(Content(copies.at(0).GetHDoc()), "условия поставки");
    EXPECT_EQ(Handles(from).size(), 2) << "the original stays where it was";
    EXPECT_TRUE(TreeUpdates().contains(VLParam(to)));
    // Still the refusal of two documents. Neither the cancelled nor the confirmed card asked
    // anything more.
    EXPECT_EQ(answerer.Count(), 1);
}

TEST_F(DocumentMovesE2E, PastedFilesAndAddressesBecomeDocuments)
{
    const int32_t folder = NewFolder(QStringLiteral("Вставка"));
    const QString letter = WriteFile(QStringLiteral("в/Письмо.txt"), "текст письма");
    const QString note = WriteFile(QStringLiteral("в/Заметка.txt"), "заметка");
    ScriptedAnswerer answerer;

    VDocManipulator operation(Environment());
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteFiles, {letter, note}, folder, VDocManipulator::PasteCopy), 1);
    // Keyed by document name, so the test does not depend on the order in which the folder lists
    // its documents. The names are those of the files without ".txt".
    QMap<QString, QByteArray> contents;
    for (const VDocumentRecord &record : Documents(folder))
        contents.insert(record.GetName(), Content(record.GetHDoc()));
    EXPECT_EQ(contents.value(QStringLiteral("Письмо")), QByteArray("текст письма"));
    EXPECT_EQ(contents.value(QStringLiteral("Заметка")), QByteArray("заметка"));
    EXPECT_TRUE(TreeUpdates().contains(VLParam(folder)));

    // An Internet address becomes a shortcut document named by its title.
    const int32_t links = NewFolder(QStringLiteral("Ссылки"));
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteAddress,
                              {QStringLiteral("Сайт архива"), QStringLiteral("https://example.org/архив?a=1")}, links, 0),
              1);
    // The pasted list held the title first and the address second. The title became the name, and
    // the address went into the content.
    VDocumentRecordArray created = Documents(links);
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.at(0).GetName(), QStringLiteral("Сайт архива"));
    EXPECT_EQ(created.at(0).GetExtension().toUpper(), QStringLiteral(".URL"));
    // The shortcut has two lines, each ending in CR LF, in code page 1251. Cyrillic letters in the
    // address stay as they are, one byte each, with no percent encoding.
    EXPECT_EQ(Content(created.at(0).GetHDoc()),
              VCp1251::FromUnicode(QStringLiteral("[InternetShortcut]\r\nURL=https://example.org/архив?a=1\r\n")));

    // An address that would write lines of its own into the shortcut is
    // refused with the file error, and nothing is made.
    EXPECT_EQ(operation.Paste(VDocManipulator::PasteAddress,
                              {QStringLiteral("Ловушка"), QStringLiteral("https://a.example\r\n[Other]\r\nIconFile=x")},
                              links, 0),
              0);
    // The address holds two line breaks. Written as it is, it would turn the single URL line into
    // three: the address, "[Other]" and "IconFile=x". The count is still that of the first
    // shortcut.
    EXPECT_EQ(Documents(links).size(), 1);
    ASSERT_GE(answerer.Count(), 1);
    // Being the first question of the test, it also shows that the earlier pastes asked nothing.
    EXPECT_EQ(answerer.Questions().at(0).text, QStringLiteral("Ошибка при создании URL-файла."));
}

TEST_F(DocumentMovesE2E, DeletingWaitsForTheServerBeforeLocalCopiesGo)
{
    const int32_t folder = NewFolder(QStringLiteral("Удаление"));

    // Held by another user: the server refuses, the error is shown and the
    // local copy stays with its document.
    auto ivanov = m_server.Login({"tcp", false, false}, QStringLiteral("ivanov"));
    ASSERT_TRUE(ivanov->status.Succeeded());
    const int32_t heldFolder = PersonalFolder(*ivanov);
    const int32_t held = NewDocumentWithFile(*ivanov, heldFolder, QStringLiteral("Чужой"), "чужой");
    ASSERT_GT(held, 0);
    VDocumentRecord heldRecord = Record(held);
    const QString heldCopy = Cached(heldRecord);
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(held, 0));
    // Taken through the other user's session, since the holder decides which way the deletion
    // goes. The same `take` is pointed at another document further down.
    ASSERT_TRUE(ivanov->session->TakeDocument(take, ivanov->status)) << ivanov->status.GetText().toStdString();
    {
        ScriptedAnswerer answerer;
        VDocManipulator operation(Environment());
        // The outcome comes back through this pointer. -1 marks a result not written yet.
        int result = -1;
        operation.DeleteDocument(heldFolder, heldRecord, &result);
        EXPECT_EQ(result, VDocManipulator::DeleteKept);
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.Questions().at(0).style & 0xF0, VMB::IconHand);
        EXPECT_TRUE(Exists(held));
        EXPECT_TRUE(QFileInfo::exists(heldCopy)) << "a refused delete keeps the copy";
        // The file and its index entry are checked apart, because one could go without the other.
        // The key is the handle together with the edition.
        EXPECT_TRUE(m_cache->Lookup({held, heldRecord.GetEdition()}));
    }

    // Held by me: Cancel stops everything, No keeps it; Yes releases it,
    // deletes it and then drops its copy.
    const int32_t mine = NewDocument(folder, QStringLiteral("Мой черновик"), "черновик");
    VDocumentRecord mineRecord = Record(mine);
    const QString mineCopy = Cached(mineRecord);
    take.SetDocument(VURL().MakeDocument(mine, 0));
    ASSERT_TRUE(Session().TakeDocument(take, m_client->status));
    // Read again because the earlier record was fetched before the document was taken.
    mineRecord = Record(mine);
    // The order matters: Cancel and No leave the document and its copy for the next round, while
    // Yes destroys both and so has to come last.
    const struct
    {
        int answer;
        int result;
        bool exists;
    } cases[] = {
        {VMB::IdCancel, VDocManipulator::DeleteStop, true},
        {VMB::IdNo, VDocManipulator::DeleteKept, true},
        {VMB::IdYes, VDocManipulator::DeleteDone, false},
    };
    for (const auto &c : cases) {
        // The list holds the scripted replies, here one per round.
        ScriptedAnswerer answerer({c.answer});
        VDocManipulator operation(Environment());
        int result = -1;
        operation.DeleteDocument(folder, mineRecord, &result);
        EXPECT_EQ(result, c.result) << "answer " << c.answer;
        ASSERT_GE(answerer.Count(), 1);
        EXPECT_EQ(answerer.Questions().at(0).text,
                  QStringLiteral("Документ {b}Мой черновик{n} занят Вами для редактирования! Удалить?"));
        EXPECT_EQ(answerer.Questions().at(0).style & 0xF, VMB::YesNoCancel);
        EXPECT_EQ(Exists(mine), c.exists) << "answer " << c.answer;
        EXPECT_EQ(QFileInfo::exists(mineCopy), c.exists) << "answer " << c.answer;
        // One question in all: the local copy was not changed, so after Yes it goes without a
        // second question.
        EXPECT_EQ(answerer.Count(), 1) << answerer.LastText().toStdString();
    }

    // A copy changed here is never dropped without asking: No keeps the file
    // and its place in the index (the cache goes on guarding it), Yes drops both.
    const struct
    {
        const char *name;
        int answer;
        bool kept;
    } changes[] = {{"Правленый", VMB::IdNo, true}, {"Отброшенный", VMB::IdYes, false}};
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        // Each round needs a new document, since the server's one is deleted under either answer.
        const int32_t changed = NewDocument(folder, QString::fromUtf8(c.name), "исходный");
        VDocumentRecord changedRecord = Record(changed);
        const QString changedCopy = Cached(changedRecord);
        // Makes sure that the owner can write to the copy, which was cached for viewing and is
        // overwritten next.
        QFile::setPermissions(changedCopy, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(TestEnv::WriteFile(changedCopy, "правка, которой нет на сервере"));
        // Puts the time of the file an hour (3600 seconds) ahead, so the change shows even if the
        // download and the edit fall within the same second.
        CacheFolders::Stamp(changedCopy, QDateTime::currentSecsSinceEpoch() + 3600);
        ScriptedAnswerer answerer({c.answer});
        VDocManipulator operation(Environment());
        int result = -1;
        operation.DeleteDocument(folder, changedRecord, &result);
        // The answer concerns the local file only. With No as well as Yes the deletion counts as
        // done and the document is gone from the server.
        EXPECT_EQ(result, VDocManipulator::DeleteDone);
        EXPECT_FALSE(Exists(changed));
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_TRUE(answerer.LastText().contains(changedCopy)) << answerer.LastText().toStdString();
        EXPECT_EQ(QFileInfo::exists(changedCopy), c.kept);
        EXPECT_EQ(m_cache->Lookup({changed, changedRecord.GetEdition()}), c.kept);
        if (c.kept) {
            EXPECT_EQ(TestEnv::ReadFile(changedCopy), QByteArray("правка, которой нет на сервере"));
            VCacheEntry entry;
            ASSERT_TRUE(m_cache->GetInfo({changed, changedRecord.GetEdition()}, entry));
            // The file stayed where it was, and the index still leads to that path rather than to
            // a moved copy.
            EXPECT_EQ(entry.fullPath, changedCopy);
        }
    }

    // An important document asks first; No leaves it.
    const int32_t important = NewDocument(folder, QStringLiteral("Приказ"), "приказ");
    VDocumentRecord importantRecord = Record(important);
    // The flag is set only on this record and not sent to the server, so the question depends on
    // the record handed to DeleteDocument.
    importantRecord.SetFlags(importantRecord.GetFlags() | VDocumentRecord::FlagImportant);
    {
        ScriptedAnswerer answerer({VMB::IdNo});
        VDocManipulator operation(Environment());
        int result = -1;
        operation.DeleteDocument(folder, importantRecord, &result);
        EXPECT_EQ(result, VDocManipulator::DeleteKept);
        EXPECT_TRUE(Exists(important));
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(), QStringLiteral("Документ {b}\"Приказ\"{n}помечен как {b}важный{n}!\nВы "
                                                      "действительно хотите его удалить?"));
    }
}

TEST_F(DocumentMovesE2E, ReplacingTheContentMakesANewVersionAndRefreshesTheCache)
{
    const int32_t folder = NewFolder(QStringLiteral("Замена"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Положение"), "старая редакция");
    // The same record goes through all three replacements, and the cache is looked up by the
    // edition it has after each call.
    VDocumentRecord record = Record(hDoc);
    // The copy in the cache is what the first replacement has to ask about.
    const QString oldCopy = Cached(record);
    const QString replacement = WriteFile(QStringLiteral("новое.txt"), "новая редакция положения");

    {
        // Custom buttons are answered by position: IdCustomFirst is the first button, and
        // IdCustomFirst + 1, used further down, is the second.
        ScriptedAnswerer answerer({VMB::IdCustomFirst});
        VDocManipulator operation(Environment());
        VRequestStatus status;
        EXPECT_EQ(operation.ReplaceContent(record, replacement, status, 1), 1)
            << status.GetText().toStdString();
        EXPECT_EQ(Content(hDoc), "новая редакция положения");
        ASSERT_EQ(answerer.Count(), 1);
        const ScriptedAnswerer::Question &question = answerer.Questions().at(0);
        EXPECT_TRUE(question.text.startsWith(QStringLiteral("{b}Внимание!{n}\n\nВы заменили содержимое документа")));
        EXPECT_TRUE(question.text.contains(QStringLiteral("Файл не был изменен.\n\nФайл: ") + oldCopy))
            << question.text.toStdString();
        ASSERT_EQ(question.buttons.size(), 3);
        EXPECT_EQ(question.buttons.at(2).text, QStringLiteral("Показать"));
        // "Показать" opens the folder in the desktop's file manager, and the text says so.
        EXPECT_TRUE(question.text.endsWith(QStringLiteral("показать файл в файловом менеджере.")))
            << question.text.toStdString();
        EXPECT_FALSE(question.text.contains(QStringLiteral("Windows")));
        // "Продолжить" deleted the old copy; its place may hold the new one.
        EXPECT_NE(TestEnv::ReadFile(oldCopy), QByteArray("старая редакция"));

        VCacheEntry entry;
        ASSERT_TRUE(m_cache->GetInfo({hDoc, record.GetEdition()}, entry));
        EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), QByteArray("новая редакция положения"));
        EXPECT_EQ(entry.for_edit, 1);
    }

    // "Оставить" keeps the old file where it was, no longer the document's.
    VCacheEntry before;
    // Remembered before the next replacement, because afterwards the index gives the path of the
    // newer copy.
    ASSERT_TRUE(m_cache->GetInfo({hDoc, record.GetEdition()}, before));
    const QString second = WriteFile(QStringLiteral("третье.txt"), "третья редакция");
    {
        ScriptedAnswerer answerer({VMB::IdCustomFirst + 1});
        VDocManipulator operation(Environment());
        VRequestStatus status;
        EXPECT_EQ(operation.ReplaceContent(record, second, status, 1), 1);
        EXPECT_EQ(Content(hDoc), "третья редакция");
        // The old path still holds the text of the first replacement. The third text therefore had
        // to get a path of its own, which the check on the two paths confirms.
        EXPECT_EQ(TestEnv::ReadFile(before.fullPath), QByteArray("новая редакция положения"));
        VCacheEntry entry;
        ASSERT_TRUE(m_cache->GetInfo({hDoc, record.GetEdition()}, entry));
        EXPECT_NE(entry.fullPath, before.fullPath);
        EXPECT_EQ(TestEnv::ReadFile(entry.fullPath), QByteArray("третья редакция"));
    }

    // A named call of the external interface asks nothing.
    const QString third = WriteFile(QStringLiteral("четвертое.txt"), "четвертая редакция");
    {
        ScriptedAnswerer answerer;
        VClientContext::SetQuiet(1);
        VDocManipulator operation(Environment());
        VRequestStatus status;
        EXPECT_EQ(operation.ReplaceContent(record, third, status, 1), 1);
        // Quiet mode is static and would carry over into later tests. The EXPECT above does not
        // leave the function, so this line is reached even when it fails.
        VClientContext::SetQuiet(0);
        EXPECT_EQ(answerer.Count(), 0);
        EXPECT_EQ(Content(hDoc), "четвертая редакция");
    }
}

TEST_F(DocumentMovesE2E, PrintingUsesThePrintVerbElseTheSystemSpooler)
{
    const int32_t folder = NewFolder(QStringLiteral("Печать"));
    const QString tools = TestEnv::MakeDir(QStringLiteral("print-tools"));
    const QString verbOutput = tools + QStringLiteral("/verb.out");
    const QString spoolOutput = tools + QStringLiteral("/lp.out");
    // This recorder is started by the full path written into the print command, while "lp" has to
    // be found through PATH.
    const QString printer = MakeRecorder(tools + QStringLiteral("/printer"), verbOutput);
    MakeRecorder(tools + QStringLiteral("/lp"), spoolOutput);
    const QByteArray path = qgetenv("PATH");
    // The tools directory comes first, so its "lp" is found ahead of one belonging to the system.
    // The old directories stay because the recorder scripts call mv.
    qputenv("PATH", QFile::encodeName(tools) + ':' + path);

    // A type whose class has a "print" verb prints through it.
    SetClassKey(QStringLiteral(".tsprn"), QStringLiteral("tsprnFile"));
    SetClassKey(QStringLiteral("tsprnFile"), QStringLiteral("Печатная форма"));
    SetClassKey(QStringLiteral("tsprnFile\\Shell"), QString());
    SetClassKey(QStringLiteral("tsprnFile\\Shell\\print"), QStringLiteral("Печать"));
    // arg() with two values fills both places in one pass, so the "%1" put in for %2 is not
    // replaced again. The stored command is "<printer>" --print "%1", and %1 is left for the path
    // of the document.
    SetClassKey(QStringLiteral("tsprnFile\\Shell\\print\\Command"), QStringLiteral("\"%1\" --print \"%2\"").arg(printer, "%1"));
    const int32_t form = NewTypedDocument(folder, QStringLiteral("Бланк"), "бланк", QStringLiteral(".tsprn"));
    ASSERT_GT(form, 0);
    VDocumentRecord formRecord = Record(form);
    ScriptedAnswerer answerer;
    {
        VDocManipulator operation(Environment());
        EXPECT_EQ(operation.Print(formRecord), 1);
    }
    QString formPath;
    ASSERT_TRUE(m_cache->FindCachedFile(form, formRecord.GetEdition(), &formPath));
    // The recorder got two arguments. The quotes of the stored command only group the path and are
    // not passed on.
    EXPECT_EQ(Recorded(verbOutput), (QStringList{QStringLiteral("--print"), formPath}));
    // Checked after the output of the verb has arrived, so the printing is over by then and the
    // spooler was not used as well.
    EXPECT_FALSE(QFileInfo::exists(spoolOutput));

    // Any other type goes to the spooler, the file's path its one argument,
    // however the name reads.
    const int32_t plain = NewTypedDocument(folder, QStringLiteral("-o x; $(отчёт)"), "отчёт", QStringLiteral(".tsraw"));
    VDocumentRecord plainRecord = Record(plain);
    {
        VDocManipulator operation(Environment());
        EXPECT_EQ(operation.Print(plainRecord), 1);
    }
    QString plainPath;
    ASSERT_TRUE(m_cache->FindCachedFile(plain, plainRecord.GetEdition(), &plainPath));
    // A single line equal to the path means one argument, with no option before it and no
    // splitting at spaces.
    EXPECT_EQ(Recorded(spoolOutput), QStringList{plainPath});
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();

    // Without a spooler the user learns that nothing can print the type.
    qputenv("PATH", QFile::encodeName(TestEnv::MakeDir(QStringLiteral("no-tools"))));
    {
        VDocManipulator operation(Environment());
        // PATH now holds one directory without tools, so no "lp" can be found, and the type has no
        // print verb of its own.
        EXPECT_EQ(operation.Print(plainRecord), 0);
    }
    // Put back before the ASSERT below, which could leave the test with the changed PATH still in
    // force for the rest of the process.
    qputenv("PATH", path);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Не установлено приложение для печати документа данного типа.\r\n"
                                                  "Документ: -o x; $(отчёт).tsraw"));
}

TEST_F(DocumentMovesE2E, PastedClipboardTextBecomesATextDocument)
{
    const int32_t folder = NewFolder(QStringLiteral("Из буфера"));
    VFolderRecord record;
    VRequestStatus status;
    // PasteText takes the whole folder record and not a handle, so it is fetched first.
    ASSERT_TRUE(Session().GetFolderInfo(folder, record, status));
    ScriptedAnswerer answerer;
    VDocListOperations operations;

    // Text of the Windows code page travels in it; other text as UTF-8.
    const struct
    {
        QString text;
        // The first line of the text is expected as the name. An empty value means that the name
        // is not checked.
        QString name;
        // The first text fits code page 1251 and is stored in it, with its bare line feed kept.
        // The check mark in the second has no place there, so the whole text becomes UTF-8,
        // Cyrillic letters included.
        QByteArray content;
    } cases[] = {
        {QStringLiteral("Протокол совещания\nпункт 1"), QStringLiteral("Протокол совещания"),
         VCp1251::FromUnicode(QStringLiteral("Протокол совещания\nпункт 1"))},
        {QStringLiteral("Отметка ✓ готово"), QString(), QStringLiteral("Отметка ✓ готово").toUtf8()},
    };
    for (const auto &c : cases) {
        // Both rounds paste into one folder, so the new document is found as the one whose handle
        // was not there before.
        const QList<int32_t> before = Handles(folder);
        EXPECT_TRUE(operations.PasteText(record, c.text)) << c.text.toStdString();
        VDocumentRecord made;
        for (const VDocumentRecord &document : Documents(folder)) {
            if (!before.contains(document.GetHDoc()))
                made = document;
        }
        // If no new document turned up, `made` is still an empty record, and the round stops here
        // before its name and content are compared.
        ASSERT_GT(made.GetHDoc(), 0) << c.text.toStdString();
        if (!c.name.isEmpty()) {
            EXPECT_EQ(made.GetName(), c.name);
        }
        EXPECT_EQ(made.GetExtension().toLower(), QStringLiteral(".txt"));
        EXPECT_EQ(Content(made.GetHDoc()), c.content);
    }
    // Only the offer to open each new document for editing is asked.
    for (const ScriptedAnswerer::Question &question : answerer.Questions())
        EXPECT_TRUE(question.text.startsWith(QStringLiteral("Открыть документ"))) << question.text.toStdString();
}

} // namespace
