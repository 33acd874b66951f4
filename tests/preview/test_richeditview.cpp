/*
 * Drives VRichEditView as a user and the main window would: it shows records with ShowItem, sends
 * key, mouse, wheel and drop events or numbered commands, and compares the shown text, the status
 * bar, the questions asked and the bytes on disk. All tests but the last run over a fake cache
 * that maps a document to a file in a test folder; the last uses the real local cache and a clock
 * it sets itself. The client settings are shared state, which the view both follows and updates
 * with its font and last selection. Cache and context are set up before the view and outlive it.
 */
#include "cachefixture.h"
#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vfilecacheinterface.h"
#include "vcontrolid.h"
#include "vreplacedialog.h"
#include "vrequeststatus.h"
#include "vricheditview.h"
#include "vrtfreader.h"
#include "vrtfwriter.h"
#include "testenv.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QMimeData>
#include <QHash>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The local file cache as the viewer sees it: a document's edition has a file.
class FakeCache : public VFileCacheInterface
{
public:
    // A miss returns false and leaves *path untouched. The key is the pair of handle and edition,
    // so a file entered under another edition is not found.
    bool FindCachedFile(int32_t handle, int32_t edition, QString *path) const override
    {
        const auto found = files.constFind(qMakePair(handle, edition));
        if (found == files.constEnd())
            return false;
        *path = *found;
        return true;
    }
    QHash<QPair<int32_t, int32_t>, QString> files;
};

// Keeps the last message and the last text of each pane for the tests to read; the overrides with
// empty bodies drop what they are given. Pane 2 is where the view writes the short name of the
// code page.
class FakeStatusBar : public VStatusBarInterface
{
public:
    void ClearMessageText() override { message.clear(); }
    void SetMessageText(const QString &text) override { message = text; }
    void SetMessageTextId(int32_t) override {}
    void SetProgress(int32_t, int32_t) override {}
    void SetPaneState(int32_t, int32_t) override {}
    void SetPaneText(int32_t pane, const QString &text) override { panes[pane] = text; }
    QString message;
    QHash<int, QString> panes;
};

// User ids: the context is given kMe, so a record held by kMe can be edited and one held by kOther
// is shown read-only.
constexpr int32_t kMe = 7;
constexpr int32_t kOther = 9;

class RichEditViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_cache = new FakeCache;
        // The context takes ownership of the cache; m_cache stays a plain pointer for adding
        // files. The lookup instance is the same object, so a file inserted once is found either
        // way.
        m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(m_cache));
        VCachedFileLookup::SetInstance(m_cache);
        m_globals.Context().SetUserId(kMe);
        m_globals.Context().SetStatusBar(&m_status);
        // Only files already in the cache: no server in these tests.
        m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
        m_folder = TestEnv::MakeDir(QStringLiteral("cache"));
        // The files stand for the cache's: a folder the program writes
        // documents' files to, where the view's saves may go.
        m_globals.Settings().m_AllowedFolders = {m_folder};
        m_view = std::make_unique<VRichEditView>();
        m_view->resize(600, 400);
        m_view->show();
    }
    void TearDown() override
    {
        // The view goes first, while the cache and status bar it uses still exist. The two
        // registrations are then cleared because the lookup instance outlives the test, and
        // m_status is destroyed before m_globals, whose context would otherwise be left with a
        // dangling pointer.
        m_view.reset();
        VCachedFileLookup::SetInstance(nullptr);
        m_globals.Context().SetStatusBar(nullptr);
    }

    // A document whose cached file holds the bytes.
    VDocumentRecord Document(int32_t handle, const QString &name, const QString &extension, const QByteArray &bytes,
                             int32_t holder = kMe)
    {
        // The record has version 1, but its file is entered in the cache under edition 0, and
        // FileOf looks it up with the same key.
        VDocumentRecord record;
        record.SetHDoc(handle);
        record.SetName(name);
        record.SetExtension(extension);
        record.SetVersion(1);
        record.SetHolderId(holder);
        // The file bears the record's name and extension, since saving compares them and refuses a
        // file named otherwise.
        const QString path = m_folder + u'/' + name + extension;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        m_cache->files.insert(qMakePair(handle, 0), path);
        return record;
    }
    QByteArray FileOf(const VDocumentRecord &record)
    {
        QFile file(m_cache->files.value(qMakePair(record.GetHDoc(), 0)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    void Type(const QString &text)
    {
        // One press and release per character, with the text carried in the event instead of a key
        // code, so Cyrillic letters get in whatever the keyboard layout. The event goes straight
        // to the view and needs no focus.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_view.get(), Qt::Key_unknown, QString(c), {});
    }
    // toRawText gives paragraph breaks as U+2029, turned here into line feeds. Line separators
    // within a paragraph would stay as U+2028, so the test with many lines compares toPlainText
    // instead.
    QString Shown() const { return m_view->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'); }

    VClientGlobals m_globals;
    FakeCache *m_cache = nullptr;
    FakeStatusBar m_status;
    ScriptedAnswerer m_answers;
    QString m_folder;
    std::unique_ptr<VRichEditView> m_view;
};

TEST_F(RichEditViewTest, TextFilesOfEachCyrillicPageAreShownEditedAndSavedInTheirPage)
{
    // The records name no encoding, so the page has to be found from the bytes. The CRLF line ends
    // show that they become single breaks on screen and come back on saving.
    const QString text = QStringLiteral("Служебная записка\r\nПрошу выдать пропуск.\r\n");
    const struct
    {
        int page;
        const char *shortName;
    } pages[] = {{VCodePage::Dos866, "DOS"}, {VCodePage::Koi8R, "KOI"}, {VCodePage::Iso88595, "ISO"},
                 {VCodePage::MacCyrillic, "MAC"}, {VCodePage::Windows1251, "WIN"}};
    int32_t handle = 100;
    for (const auto &page : pages) {
        SCOPED_TRACE(page.shortName);
        ++handle;
        const VDocumentRecord record = Document(handle, QStringLiteral("записка%1").arg(handle),
                                                QStringLiteral(".txt"), CodePageFromUnicode(page.page, text));
        EXPECT_EQ(m_view->ShowItem(0, &record), 1);
        EXPECT_EQ(Shown(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_EQ(m_status.panes.value(2), QString::fromLatin1(page.shortName));
        EXPECT_FALSE(m_view->IsViewReadOnly());
        // Saving an unedited file changes nothing; an edit goes back in the page.
        EXPECT_EQ(m_view->OnCmdMsg(32825), true);
        EXPECT_EQ(FileOf(record), CodePageFromUnicode(page.page, text));
        m_view->moveCursor(QTextCursor::Start);
        Type(QStringLiteral("Я"));
        // Bit 0 of the update result tells whether the command can be used; the other bits are
        // masked out.
        EXPECT_EQ(m_view->OnUpdateCmd(32825) & 1, 1);
        m_view->OnCmdMsg(32825);
        // Я is one byte in each of the five pages, so the file grows by exactly that byte in front
        // and the others stay as they were.
        EXPECT_EQ(FileOf(record), CodePageFromUnicode(page.page, QStringLiteral("Я") + text));
        EXPECT_TRUE(m_status.message.contains(QStringLiteral("успешно сохранен"))) << m_status.message.toStdString();
    }
}

TEST_F(RichEditViewTest, TheRecordsEncodingBeatsTheDetectorAndRecodingSwitchesAndReloads)
{
    const QString text = QStringLiteral("Договор поставки оборудования\n");
    VDocumentRecord record = Document(5, QStringLiteral("договор"), QStringLiteral(".txt"),
                                      CodePageFromUnicode(VCodePage::Dos866, text));
    // With recoding off the DOS bytes are not read as DOS, so the text comes up wrong until the
    // command below turns recoding on.
    m_globals.Settings().m_DerovEvo_Auto_Recording_quonEnabled = 0;
    m_view->ShowItem(0, &record);
    EXPECT_NE(Shown(), text) << "not recoded while recoding is off";
    // "Авто-кодировка" with no selection switches recoding on and reloads.
    EXPECT_EQ(m_view->OnUpdateCmd(32864), 1);
    m_view->OnCmdMsg(32864);
    EXPECT_EQ(m_globals.Settings().m_DerovEvo_Auto_Recording_quonEnabled, 1);
    EXPECT_EQ(Shown(), text);
    EXPECT_EQ(m_status.panes.value(2), QStringLiteral("DOS"));

    // Recoding a selected word only: the word in DOS letters read as Windows ones.
    m_globals.Settings().m_DerovEvo_Auto_Recording_quonEnabled = 0;
    record.SetEncoding(QStringLiteral("Windows-1251"));
    // Eight Russian letters written as DOS bytes and read as Windows-1251, still eight characters:
    // п is AF in DOS, which Windows-1251 reads as Ї. Encoded to Windows-1251 again for the file
    // below, they become the DOS bytes once more, amid a Windows text.
    const QString wrong = CodePageToUnicode(VCodePage::Windows1251, CodePageFromUnicode(VCodePage::Dos866,
                                                                                      QStringLiteral("поставки")));
    VDocumentRecord mixed = Document(6, QStringLiteral("смесь"), QStringLiteral(".txt"),
                                     CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("Договор ") + wrong
                                                                                       + QStringLiteral(" оборудования")));
    mixed.SetEncoding(QStringLiteral("Windows-1251"));
    m_view->ShowItem(0, &mixed);
    QTextCursor cursor(m_view->document());
    // "Договор " takes positions 0 to 7, so the wrong word starts at 8 and ends at 16. With a
    // selection the command recodes just these characters in place, and the words around them must
    // stay.
    cursor.setPosition(8);
    cursor.setPosition(8 + int(wrong.size()), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    m_view->OnCmdMsg(32864);
    EXPECT_EQ(Shown(), QStringLiteral("Договор поставки оборудования"));
}

TEST_F(RichEditViewTest, AnRtfDocumentIsEditedAndSavedWithItsFormatting)
{
    // A centred bold heading, then a plain paragraph: \b0 ends the bold and \pard resets the
    // alignment. The \' escapes are Windows-1251 bytes, \'cf being П.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}"
                           "\\pard\\qc\\b\\f0\\fs28 \\'cf\\'f0\\'e8\\'ea\\'e0\\'e7\\b0\\par\\pard \\'f2\\'e5\\'ea\\'f1\\'f2}";
    const VDocumentRecord record = Document(20, QStringLiteral("приказ"), QStringLiteral(".rtf"), rtf);
    m_view->ShowItem(0, &record);
    EXPECT_EQ(m_view->Mode(), VRichEditView::kModeRtf);
    EXPECT_EQ(Shown(), QStringLiteral("Приказ\nтекст"));
    EXPECT_FALSE(m_view->IsViewReadOnly());
    m_view->moveCursor(QTextCursor::End);
    Type(QStringLiteral(" ещё"));
    m_view->OnCmdMsg(32825);
    QTextDocument saved;
    // A save may write other RTF than it read, so the file is parsed again and compared by text,
    // alignment and weight. readOnly must be false too, or a document saved here could not be
    // edited when next opened.
    const VRtfReadResult result = VRtfReader::Read(FileOf(record), &saved);
    ASSERT_TRUE(result.rtf);
    EXPECT_FALSE(result.readOnly);
    EXPECT_EQ(saved.toPlainText(), QStringLiteral("Приказ\nтекст ещё"));
    EXPECT_EQ(saved.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(saved.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(RichEditViewTest, AnRtfFileWithContentTheWriterCannotKeepStaysReadOnlyAndUntouched)
{
    // A table row and a picture, which saving would lose. The view therefore locks the document
    // and gives the reason, here naming the tables, both in KeepReason and in the status bar.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx1000 a\\cell\\row\\pard b{\\pict\\pngblip "
                           "0011}\\par}";
    const VDocumentRecord record = Document(21, QStringLiteral("таблица"), QStringLiteral(".rtf"), rtf);
    m_view->ShowItem(0, &record);
    EXPECT_TRUE(m_view->IsViewReadOnly());
    EXPECT_TRUE(m_view->KeepReason().contains(QStringLiteral("таблицы")));
    EXPECT_EQ(m_status.message, m_view->KeepReason());
    Type(QStringLiteral("x"));
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    m_view->OnCmdMsg(32825);
    // Even a forced save attempt leaves the file's bytes alone.
    m_view->document()->setModified(true);
    // The modified flag is on, so it is the read-only state alone that keeps the save command
    // disabled.
    EXPECT_EQ(m_view->OnUpdateCmd(32825) & 1, 0);
    m_view->OnCmdMsg(32825);
    EXPECT_EQ(FileOf(record), rtf);
    // The veto before a check-in: modified while read-only.
    EXPECT_EQ(DeliverMessage(*m_view, MakeMessage<&RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT>(&record)), 1);
    // A result of 1 stops the check-in, and the user is told why; otherwise the document would go
    // in without the changes it is marked as having.
    EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("только для чтения")));
    EXPECT_EQ(FileOf(record), rtf);
}

TEST_F(RichEditViewTest, ADocumentHeldByAnotherUserIsReadOnlyAndTypingChangesNothing)
{
    const VDocumentRecord record = Document(30, QStringLiteral("чужой"), QStringLiteral(".txt"), "abc", kOther);
    m_view->ShowItem(0, &record);
    EXPECT_TRUE(m_view->IsViewReadOnly());
    Type(QStringLiteral("Я"));
    QTest::keyClick(m_view.get(), Qt::Key_Delete);
    EXPECT_EQ(Shown(), QStringLiteral("abc"));
    EXPECT_EQ(FileOf(record), QByteArray("abc"));
}

TEST_F(RichEditViewTest, SavingRefusesAFileWhoseNameIsNotTheDocuments)
{
    VDocumentRecord record = Document(31, QStringLiteral("отчёт"), QStringLiteral(".txt"), "abc");
    m_view->ShowItem(0, &record);
    Type(QStringLiteral("x"));
    // Same handle as the shown document but another name, while LocalPath still ends in the old
    // one. The save returns 0, and the document stays modified so that the typed text is not taken
    // for saved.
    VDocumentRecord renamed = record;
    renamed.SetName(QStringLiteral("другое"));
    EXPECT_EQ(m_view->SaveToFile(renamed, m_view->LocalPath()), 0);
    EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("отличается от имени документа")));
    EXPECT_TRUE(m_view->document()->isModified());
    EXPECT_EQ(FileOf(record), QByteArray("abc"));
}

TEST_F(RichEditViewTest, NoticesErrorsAndDescriptionsAreShownAsMarkedUpText)
{
    m_view->ShowItem(0, nullptr);
    EXPECT_EQ(Shown(), QStringLiteral("\nНе выбран документ для просмотра."));
    EXPECT_TRUE(m_view->IsMessageShown());

    const QString notice = QStringLiteral("{b}Файл{n} занят");
    // The first argument chooses the form: with 0x4000 the text is shown as given, with 0 it is
    // put into an error report with a heading and a date. {b} and {n} are markup and do not appear
    // in the shown text.
    DeliverMessage(*m_view, MakeMessage<&RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR>(0x4000, &notice));
    EXPECT_EQ(Shown(), QStringLiteral("Файл занят"));
    const QString error = QStringLiteral("нет связи");
    DeliverMessage(*m_view, MakeMessage<&RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR>(0, &error));
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("\nОшибка:  нет связи\n\n\n\n Дата сообщения: ")));
    // The date after its label is in italics, to its last character.
    const QString label = QStringLiteral("Дата сообщения: ");
    const int date = int(Shown().indexOf(label) + label.size());
    // charFormat describes the character before the cursor. At the date's start that is the
    // label's last space, one position on it is the date's first character, and at the end of the
    // document its last one.
    QTextCursor at(m_view->document());
    at.setPosition(date);
    EXPECT_FALSE(at.charFormat().fontItalic()) << "the label";
    at.setPosition(date + 1);
    EXPECT_TRUE(at.charFormat().fontItalic()) << "the date's first character";
    at.movePosition(QTextCursor::End);
    EXPECT_TRUE(at.charFormat().fontItalic()) << "the date's last character";

    // A link document shows its comment; an empty one the plain text.
    VDocumentRecord link;
    link.SetHDoc(40);
    link.SetName(QStringLiteral("ссылка"));
    link.SetExtension(QStringLiteral(".ads"));
    link.SetShortComment(QStringLiteral("на приказ"));
    m_view->ShowItem(0, &link);
    EXPECT_EQ(Shown(), QStringLiteral("Комментарий к ссылке:\n\tна приказ"));
    link.SetHDoc(41);
    link.SetShortComment(QString());
    m_view->ShowItem(0, &link);
    EXPECT_EQ(Shown(), QStringLiteral("Ссылка на документ или папку."));

    // A type no viewer shows: described, with the viewers this run lacks noted.
    VDocumentRecord sound;
    sound.SetHDoc(42);
    sound.SetName(QStringLiteral("запись"));
    sound.SetExtension(QStringLiteral(".mp3"));
    sound.SetVersion(1);
    // This sound is not cached either, yet the answer is the list of types and not the download
    // notice, because no viewer would take the file.
    m_view->ShowItem(0, &sound);
    EXPECT_TRUE(Shown().contains(QStringLiteral("Не могу отобразить"))) << Shown().toStdString();
    EXPECT_TRUE(Shown().contains(QStringLiteral("файлы изображений BMP (\"*.bmp\") (В данный момент не отображается.")));
    EXPECT_TRUE(m_view->IsViewReadOnly());

    // A paper document shows where it is kept.
    VDocumentRecord paper;
    paper.SetHDoc(43);
    paper.SetName(QStringLiteral("акт"));
    paper.SetExtension(QStringLiteral(".txt"));
    paper.SetStoragePlace(QStringLiteral("шкаф 3"));
    m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 1;
    m_view->ShowItem(0, &paper);
    EXPECT_EQ(Shown(), QStringLiteral("\n\tМесто хранения документа акт: шкаф 3"));
    EXPECT_TRUE(m_view->IsViewReadOnly());
}

TEST_F(RichEditViewTest, ANotCachedFileWithoutAutomaticDownloadShowsTheNotice)
{
    VDocumentRecord record;
    record.SetHDoc(50);
    record.SetName(QStringLiteral("далёкий"));
    record.SetExtension(QStringLiteral(".txt"));
    record.SetVersion(1);
    // Nothing was put into m_cache for handle 50, so the lookup fails. ShowItem returns 0 here,
    // against 1 for a file that was opened.
    EXPECT_EQ(m_view->ShowItem(0, &record), 0);
    EXPECT_TRUE(Shown().contains(QStringLiteral("Этот файл еще не скачан с сервера.")));
}

TEST_F(RichEditViewTest, ADocumentIsPrintedThroughThePdfPrinter)
{
    const VDocumentRecord record = Document(60, QStringLiteral("печать"), QStringLiteral(".txt"), "line one\nline two\n");
    m_view->ShowItem(0, &record);
    const QString pdf = m_folder + QStringLiteral("/out.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    m_view->PrintTo(&printer);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_GT(file.size(), 500);
}

TEST_F(RichEditViewTest, CopiesCarryPlainTextOnly)
{
    // The first space after \b0 ends the control word and the second is text, so the document
    // reads "bold plain". QTextEdit by itself would put HTML on the clipboard next to the text;
    // the view has to leave it out.
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\b bold\\b0  plain}";
    const VDocumentRecord record = Document(70, QStringLiteral("копия"), QStringLiteral(".rtf"), rtf);
    m_view->ShowItem(0, &record);
    m_view->selectAll();
    m_view->OnCmdMsg(57634);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("bold plain"));
    EXPECT_FALSE(data->hasHtml());
}

// A text of many lines is held in few paragraphs (each costs the view
// several hundred bytes, a line within one next to nothing), and is still
// shown, copied and saved line for line.
TEST_F(RichEditViewTest, ATextOfManyLinesIsHeldInFewParagraphsAndCopiedAndSavedLineForLine)
{
    QString text;
    for (int i = 0; i < 12000; ++i)
        text += QStringLiteral("Строка %1;поле\r\n").arg(i);
    const QByteArray bytes = CodePageFromUnicode(VCodePage::Windows1251, text);
    const VDocumentRecord record = Document(80, QStringLiteral("журнал"), QStringLiteral(".txt"), bytes);
    ASSERT_EQ(m_view->ShowItem(0, &record), 1);
    const QString lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // 12000 / 32 is 375, so a paragraph holds 32 lines or more on average; one paragraph per line
    // would give over 12000.
    EXPECT_LE(m_view->document()->blockCount(), 12000 / 32);
    EXPECT_EQ(m_view->document()->toPlainText(), lines);
    EXPECT_FALSE(m_view->IsViewReadOnly());

    // Lines 62 to 65 copied: four lines, across a parting of paragraphs too.
    QTextCursor cursor = m_view->document()->find(QStringLiteral("Строка 62;"));
    ASSERT_FALSE(cursor.isNull());
    const QTextCursor end = m_view->document()->find(QStringLiteral("Строка 65;поле"));
    cursor.setPosition(cursor.selectionStart());
    cursor.setPosition(end.selectionEnd(), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    m_view->OnCmdMsg(57634);
    ASSERT_NE(QApplication::clipboard()->mimeData(), nullptr);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(),
              QStringLiteral("Строка 62;поле\nСтрока 63;поле\nСтрока 64;поле\nСтрока 65;поле"));

    // Saved unedited: byte for byte; edited: the file keeps its line ends.
    EXPECT_EQ(m_view->OnCmdMsg(32825), true);
    EXPECT_EQ(FileOf(record), bytes);
    m_view->moveCursor(QTextCursor::Start);
    Type(QStringLiteral("Я"));
    m_view->OnCmdMsg(32825);
    // Each CRLF is written back although the view shows single breaks; the new letter adds one
    // byte at the front.
    EXPECT_EQ(FileOf(record), CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("Я") + text));
}

// The point size of each character of the text, in order (paragraph breaks skipped).
QList<double> SizesOf(const QTextDocument *document)
{
    QList<double> sizes;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of one format, so its size is repeated for each character. In
            // the first paragraph the index in the list equals the position in the document; each
            // further paragraph break, being skipped, shifts it by one.
            for (int i = 0; i < it.fragment().length(); ++i)
                sizes.append(it.fragment().charFormat().fontPointSize());
        }
    }
    return sizes;
}

QStringList FamiliesOf(const QTextDocument *document)
{
    QStringList families;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            families.append(it.fragment().charFormat().fontFamilies().toStringList().value(0));
    }
    return families;
}

void SendWheel(QWidget *viewport, int delta, Qt::KeyboardModifiers modifiers)
{
    // The event goes to the viewport, where a scroll area gets its wheel turns. Only the angle
    // delta is set, 120 being one notch, as with an ordinary mouse.
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

// A family the machine has that differs from the given one.
QString AnotherFamily(const QString &than)
{
    // Only scalable families are taken, as the tests compare exact point sizes. If there is no
    // other scalable one, the first family comes back, which may be the given one, so callers
    // depend on a machine with a second scalable font.
    for (const QString &family : QFontDatabase::families()) {
        if (family.compare(than, Qt::CaseInsensitive) != 0 && QFontDatabase::isScalable(family))
            return family;
    }
    return QFontDatabase::families().value(0);
}

// \fs counts half points: 20 is 10 points and 32 is 16. The text is "small big tail", with "small
// " at 0 to 5, "big" at 6 to 8 in the larger size and " tail" from 9 on; the indexes in the tests
// rest on this.
constexpr char kTwoSizesRtf[] = "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}"
                                "\\pard\\f0\\fs20 small \\fs32 big\\fs20  tail\\par}";

TEST_F(RichEditViewTest, TheFontDialogSetsTheViewersTextFontOrTheSelectionsFormat)
{
    // Text mode: the chosen face and height become the viewer's and the whole text's.
    const VDocumentRecord text = Document(80, QStringLiteral("шрифт"), QStringLiteral(".txt"), "one\ntwo\n");
    m_view->ShowItem(0, &text);
    EXPECT_EQ(m_view->OnUpdateCmd(57696) & 1, 1);
    const QString family = AnotherFamily(m_globals.Settings().m_DerovEvo_Font_Name);
    // One character is selected to show that in text mode the selection does not limit the font,
    // and that it survives the reformatting.
    QTextCursor cursor(m_view->document());
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    bool shown = false;
    // The dialog blocks the command that opens it, so choose has to be called before OnCmdMsg. The
    // size is captured by value because choose has returned by the time the handler runs; shown
    // and family live in the test body and are taken by reference.
    const auto choose = [&](double points) {
        UiTest::WhenModal([&, points](QWidget *modal) {
            auto *dialog = qobject_cast<QFontDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            shown = true;
            QFont font(family);
            font.setPointSizeF(points);
            dialog->setCurrentFont(font);
            auto *box = dialog->findChild<QDialogButtonBox *>();
            ASSERT_NE(box, nullptr);
            QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
    };
    choose(14);
    m_view->OnCmdMsg(57696);
    EXPECT_TRUE(shown);
    // Heights are kept in twentieths of a point: 14 * 20 = 280.
    EXPECT_EQ(m_globals.Settings().m_DerovEvo_Font_Height, 280);
    EXPECT_EQ(m_globals.Settings().m_DerovEvo_Font_Name, family);
    for (const double size : SizesOf(m_view->document()))
        EXPECT_EQ(size, 14);
    for (const QString &face : FamiliesOf(m_view->document()))
        EXPECT_EQ(face, family);
    EXPECT_EQ(m_view->textCursor().selectionStart(), 1) << "the selection is kept";
    EXPECT_EQ(m_view->textCursor().selectionEnd(), 2);
    EXPECT_FALSE(m_view->document()->isModified()) << "a font is no edit of a text file";

    // RTF mode: only the selected word changes, and the document is edited.
    const VDocumentRecord rtf = Document(81, QStringLiteral("шрифт2"), QStringLiteral(".rtf"), kTwoSizesRtf);
    m_view->ShowItem(0, &rtf);
    ASSERT_EQ(m_view->Mode(), VRichEditView::kModeRtf);
    cursor = QTextCursor(m_view->document());
    cursor.setPosition(0);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    shown = false;
    choose(18);
    m_view->OnCmdMsg(57696);
    EXPECT_TRUE(shown);
    const QList<double> sizes = SizesOf(m_view->document());
    EXPECT_EQ(sizes.mid(0, 5), QList<double>(5, 18));
    EXPECT_EQ(sizes.at(6), 16) << "the rest keeps its own size";
    EXPECT_EQ(FamiliesOf(m_view->document()).first(), family);
    EXPECT_TRUE(m_view->document()->isModified());
    EXPECT_EQ(m_globals.Settings().m_DerovEvo_Font_Height, 280) << "RTF formats are the document's, not the viewer's";

    // Nothing for a description of the pane.
    m_view->ShowItem(0, nullptr);
    EXPECT_EQ(m_view->OnUpdateCmd(57696) & 1, 0);
    shown = false;
    m_view->OnCmdMsg(57696);
    QTest::qWait(50);
    EXPECT_FALSE(shown);
}

TEST_F(RichEditViewTest, CtrlWheelSizesATextFileAndScrollsAnRtfDocument)
{
    const VDocumentRecord text = Document(82, QStringLiteral("колесо"), QStringLiteral(".txt"), "a\nb\n");
    m_globals.Settings().m_DerovEvo_Font_Height = 200;
    m_view->ShowItem(0, &text);
    // A notch away from the user: smaller; towards the user: larger; one point a notch.
    const struct
    {
        int delta;
        int height;
    } notches[] = {{120, 180}, {120, 160}, {-240, 200}, {60, 190}, {-120, 210}};
    // One notch of 120 is 20 height units. From 200: 120 gives 180, then 160; -240 adds 40 and
    // gives 200; 60 takes off 10 for 190; -120 leads to 210. Half a notch is thus not rounded
    // away, and 190 is shown as 9.5 points.
    for (const auto &notch : notches) {
        SCOPED_TRACE(notch.delta);
        SendWheel(m_view->viewport(), notch.delta, Qt::ControlModifier);
        EXPECT_EQ(m_globals.Settings().m_DerovEvo_Font_Height, notch.height);
        for (const double size : SizesOf(m_view->document()))
            EXPECT_EQ(size, notch.height / 20.0);
    }
    // Never below four points however far it turns.
    SendWheel(m_view->viewport(), 120 * 100, Qt::ControlModifier);
    // A hundred notches would take 2000 off 210; the height stops at 80, which is four points.
    EXPECT_EQ(m_globals.Settings().m_DerovEvo_Font_Height, 80);

    // RTF: the same turn scrolls and sizes nothing.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\fs20 ";
    // 200 lines at 10 points do not fit into a view 400 pixels high, so there is something to
    // scroll. The turn is downwards, since at the top an upward one would leave the bar at 0
    // anyway.
    for (int i = 0; i < 200; ++i)
        rtf += "line " + QByteArray::number(i) + "\\par ";
    rtf += "}";
    const VDocumentRecord record = Document(83, QStringLiteral("длинный"), QStringLiteral(".rtf"), rtf);
    m_view->ShowItem(0, &record);
    const QList<double> before = SizesOf(m_view->document());
    EXPECT_EQ(m_view->verticalScrollBar()->value(), 0);
    SendWheel(m_view->viewport(), -120, Qt::ControlModifier);
    EXPECT_GT(m_view->verticalScrollBar()->value(), 0);
    EXPECT_EQ(SizesOf(m_view->document()), before);
    EXPECT_EQ(m_globals.Settings().m_DerovEvo_Font_Height, 80);
}

TEST_F(RichEditViewTest, CtrlShiftCommaAndPeriodSizeTheRtfSelection)
{
    const VDocumentRecord record = Document(84, QStringLiteral("размер"), QStringLiteral(".rtf"), kTwoSizesRtf);
    m_view->ShowItem(0, &record);
    QTextCursor cursor(m_view->document());
    cursor.setPosition(0);
    cursor.setPosition(9, QTextCursor::KeepAnchor); // "small big"
    m_view->setTextCursor(cursor);
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    // "<" and ">" are what the keys give with Shift held.
    QTest::keyClick(m_view.get(), Qt::Key_Greater, both);
    // From 10 and 16 points the runs go to 11 and 17, each from its own size. Index 10 is the t of
    // "tail", past the selection that ends at 9.
    QList<double> sizes = SizesOf(m_view->document());
    EXPECT_EQ(sizes.at(0), 11);
    EXPECT_EQ(sizes.at(6), 17) << "each run grows by a point";
    EXPECT_EQ(sizes.at(10), 10) << "outside the selection nothing changes";
    // Both key codes have to shrink the text. The two steps take 11 to 9 and 17 to 15.
    QTest::keyClick(m_view.get(), Qt::Key_Comma, both);
    QTest::keyClick(m_view.get(), Qt::Key_Less, both);
    sizes = SizesOf(m_view->document());
    EXPECT_EQ(sizes.at(0), 9);
    EXPECT_EQ(sizes.at(6), 15);
    EXPECT_EQ(Shown(), QStringLiteral("small big tail\n")) << "the keys type nothing";
    // Down to four points and no further.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(m_view.get(), Qt::Key_Comma, both);
    // Twenty more steps from 9 would end at -11; the size stops at 4 and the remaining steps
    // change nothing.
    EXPECT_EQ(SizesOf(m_view->document()).at(0), 4);
    EXPECT_TRUE(m_view->document()->isModified());

    // A text file has one font: the keys do nothing there.
    const VDocumentRecord text = Document(85, QStringLiteral("текст"), QStringLiteral(".txt"), "abc");
    m_view->ShowItem(0, &text);
    m_view->selectAll();
    const QList<double> plain = SizesOf(m_view->document());
    QTest::keyClick(m_view.get(), Qt::Key_Greater, both);
    EXPECT_EQ(SizesOf(m_view->document()), plain);
    EXPECT_EQ(Shown(), QStringLiteral("abc"));
}

TEST_F(RichEditViewTest, TheReplaceWindowReplacesWhatItFindsAndReportsWhatItDoesNot)
{
    struct Case
    {
        const char *name;
        const char16_t *find;
        const char16_t *with;
        bool wholeWord;
        bool matchCase;
        const char16_t *result;
    };
    const Case cases[] = {
        {"any case, inside words", u"дом", u"сад", false, false, u"сад сад садик\n"},
        {"whole words only", u"дом", u"сад", true, false, u"сад сад домик\n"},
        {"case matters", u"Дом", u"Сад", false, true, u"дом Сад домик\n"},
    };
    int32_t handle = 90;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++handle;
        const VDocumentRecord record = Document(handle, QStringLiteral("замена%1").arg(handle), QStringLiteral(".txt"),
                                                CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("дом Дом домик\n")));
        m_view->ShowItem(0, &record);
        m_view->setFocus();
        // Ctrl+H goes to the focused view. The replace window does not block, so it can be filled
        // and clicked directly, unlike the font and print dialogs; command 57641 further down
        // opens it as well.
        QTest::keyClick(m_view.get(), Qt::Key_H, Qt::ControlModifier);
        VReplaceDialog *dialog = m_view->ReplaceDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        UiTest::TypeInto(dialog, VReplaceDialog::kFindTextId, QString::fromUtf16(c.find));
        UiTest::TypeInto(dialog, VReplaceDialog::kReplaceTextId, QString::fromUtf16(c.with));
        FindControlAs<QAbstractButton>(dialog, VReplaceDialog::kWholeWordId)->setChecked(c.wholeWord);
        FindControlAs<QAbstractButton>(dialog, VReplaceDialog::kMatchCaseId)->setChecked(c.matchCase);
        QTest::mouseClick(FindControlAs<QAbstractButton>(dialog, VReplaceDialog::kReplaceAllId), Qt::LeftButton);
        EXPECT_EQ(Shown(), QString::fromUtf16(c.result));
        m_view->OnCmdMsg(32825);
        EXPECT_EQ(FileOf(record), CodePageFromUnicode(VCodePage::Windows1251, QString::fromUtf16(c.result)));
        dialog->close();
        QCoreApplication::processEvents();
    }

    // One at a time: find, replace the found one, go on to the next.
    const VDocumentRecord record = Document(99, QStringLiteral("поочерёдно"), QStringLiteral(".txt"), "ab ab ab");
    m_view->ShowItem(0, &record);
    m_view->OnCmdMsg(57641);
    VReplaceDialog *dialog = m_view->ReplaceDialog();
    ASSERT_NE(dialog, nullptr);
    UiTest::TypeInto(dialog, VReplaceDialog::kFindTextId, QStringLiteral("ab"));
    UiTest::TypeInto(dialog, VReplaceDialog::kReplaceTextId, QStringLiteral("X"));
    QTest::mouseClick(FindControlAs<QAbstractButton>(dialog, VReplaceDialog::kFindNextId), Qt::LeftButton);
    // The search selects the first match. Each Replace then changes the selected one and selects
    // the next: "X ab ab", then "X X ab", where the last "ab" begins at 4.
    EXPECT_EQ(m_view->textCursor().selectedText(), QStringLiteral("ab"));
    QTest::mouseClick(FindControlAs<QAbstractButton>(dialog, VReplaceDialog::kReplaceId), Qt::LeftButton);
    QTest::mouseClick(FindControlAs<QAbstractButton>(dialog, VReplaceDialog::kReplaceId), Qt::LeftButton);
    EXPECT_EQ(Shown(), QStringLiteral("X X ab"));
    EXPECT_EQ(m_view->textCursor().selectionStart(), 4) << "the next one is selected";

    // A string that is not there.
    const qsizetype asked = m_answers.Questions().size();
    UiTest::TypeInto(dialog, VReplaceDialog::kFindTextId, QStringLiteral("нет такого"));
    QTest::mouseClick(FindControlAs<QAbstractButton>(dialog, VReplaceDialog::kFindNextId), Qt::LeftButton);
    ASSERT_EQ(m_answers.Questions().size(), asked + 1);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Строка {b}нет такого{n} в документе не найдена!"));
    // The mask 0xF0 takes the icon bits out of the message box style, so the buttons play no part
    // in the comparison.
    EXPECT_EQ(m_answers.Questions().last().style & 0xF0, VMB::IconAsterisk);
    QTest::mouseClick(FindControlAs<QAbstractButton>(dialog, VReplaceDialog::kReplaceAllId), Qt::LeftButton);
    EXPECT_EQ(m_answers.Questions().size(), asked + 2);
    EXPECT_EQ(Shown(), QStringLiteral("X X ab"));
    // The closed window has to be gone before the next check, which expects ReplaceDialog() to
    // return null; processEvents handles what closing left in the queue.
    dialog->close();
    QCoreApplication::processEvents();

    // A document another user holds is not opened for replacing.
    const VDocumentRecord held = Document(100, QStringLiteral("чужая"), QStringLiteral(".txt"), "ab", kOther);
    m_view->ShowItem(0, &held);
    m_view->OnCmdMsg(57641);
    EXPECT_EQ(m_view->ReplaceDialog(), nullptr);
    // The replacing calls are also made directly, without the window: being read-only must stop
    // them by itself, with false and 0 as results.
    EXPECT_EQ(m_view->ReplaceNext(QStringLiteral("ab"), QStringLiteral("X"), 0), false);
    EXPECT_EQ(m_view->ReplaceAll(QStringLiteral("ab"), QStringLiteral("X"), 0), 0);
    EXPECT_EQ(Shown(), QStringLiteral("ab"));
}

TEST_F(RichEditViewTest, FilesDroppedGoIntoAnEditableRtfDocumentOnlyAndAreRefusedElsewhere)
{
    const QString textFile = m_folder + QStringLiteral("/вставка.txt");
    {
        QFile file(textFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("вставка")));
    }
    const QString picture = m_folder + QStringLiteral("/рисунок.png");
    {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n");
    }
    // Plays a drag of one file, given as a URL: first the enter event, then the drop. Both must be
    // accepted even when the file is refused; the refusal shows in the returned action,
    // IgnoreAction in place of CopyAction.
    const auto drop = [&](const QString &path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // Near the top left corner, so an insertion lands before the first character and the
        // file's text precedes "text".
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &enter);
        EXPECT_TRUE(enter.isAccepted()) << "the view takes every file dragged over it";
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_view->viewport(), &dropped);
        EXPECT_TRUE(dropped.isAccepted()) << "a dropped file never goes on to the window below";
        return dropped.dropAction();
    };
    const QString refusal = QStringLiteral("Вы не можете перетащить файл в этот документ.");
    struct Case
    {
        const char *name;
        const char *extension;
        const char *content;
        int32_t holder;
    };
    // One reason for refusal each: the first document can be edited but is no RTF, the second is
    // RTF but read-only.
    const Case refused[] = {{"a text file", ".txt", "text", kMe},
                            {"an RTF document held by another user", ".rtf", "{\\rtf1\\ansi text}", kOther}};
    int32_t handle = 110;
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        ++handle;
        const VDocumentRecord record = Document(handle, QStringLiteral("цель%1").arg(handle),
                                                QString::fromLatin1(c.extension), c.content, c.holder);
        m_view->ShowItem(0, &record);
        const QString before = Shown();
        EXPECT_EQ(drop(textFile), Qt::IgnoreAction);
        EXPECT_TRUE(m_answers.LastText().startsWith(refusal)) << m_answers.LastText().toStdString();
        EXPECT_EQ(m_answers.Questions().last().style & 0xF0, VMB::IconHand);
        EXPECT_EQ(Shown(), before);
    }

    // An editable RTF document takes a text file at the drop point, but no picture.
    const VDocumentRecord record = Document(120, QStringLiteral("приём"), QStringLiteral(".rtf"), "{\\rtf1\\ansi text}");
    m_view->ShowItem(0, &record);
    ASSERT_FALSE(m_view->IsViewReadOnly());
    EXPECT_EQ(drop(textFile), Qt::CopyAction);
    EXPECT_EQ(Shown(), QStringLiteral("вставкаtext"));
    const qsizetype asked = m_answers.Questions().size();
    EXPECT_EQ(drop(picture), Qt::IgnoreAction);
    EXPECT_EQ(m_answers.Questions().size(), asked + 1);
    EXPECT_TRUE(m_answers.LastText().contains(QStringLiteral("не может быть вставлен"))) << m_answers.LastText().toStdString();
    EXPECT_EQ(Shown(), QStringLiteral("вставкаtext"));
    m_view->OnCmdMsg(32825);
    QTextDocument saved;
    VRtfReader::Read(FileOf(record), &saved);
    EXPECT_EQ(saved.toPlainText(), QStringLiteral("вставкаtext"));
}

TEST_F(RichEditViewTest, TheSelectionLeftInADocumentComesBackWhenItIsShownAgain)
{
    const VDocumentRecord first = Document(130, QStringLiteral("первый"), QStringLiteral(".txt"), "0123456789\nabcdef\n");
    const VDocumentRecord second = Document(131, QStringLiteral("второй"), QStringLiteral(".txt"), "zyxwvu\n");
    m_view->ShowItem(0, &first);
    m_view->setFocus();
    QTextCursor cursor(m_view->document());
    // The first line takes 0 to 10 with its break, so 12 lies after the a of the second line, and
    // two steps to the right select "bc", from 12 to 14.
    cursor.setPosition(12);
    m_view->setTextCursor(cursor);
    QTest::keyClick(m_view.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(m_view.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(m_globals.Settings().m_LastUsedDoc, 130);
    EXPECT_EQ(m_globals.Settings().m_LastUsedDocSelStart, 12);
    EXPECT_EQ(m_globals.Settings().m_LastUsedDocSelEnd, 14);

    // Another document starts at its beginning.
    m_view->ShowItem(0, &second);
    EXPECT_EQ(m_view->textCursor().position(), 0);
    EXPECT_FALSE(m_view->textCursor().hasSelection());
    // The first one again: its selection is back.
    m_view->ShowItem(0, &first);
    EXPECT_EQ(m_view->textCursor().selectionStart(), 12);
    EXPECT_EQ(m_view->textCursor().selectionEnd(), 14);

    // A click stores the caret too.
    m_view->ShowItem(0, &second);
    const QRect caret = m_view->cursorRect(QTextCursor(m_view->document()));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, caret.center() + QPoint(1, 0));
    // One document is remembered at a time: the click puts 131 in place of 130, so the check below
    // has to store 130 again by hand.
    EXPECT_EQ(m_globals.Settings().m_LastUsedDoc, 131);

    // A stored range beyond the text (the file got shorter) ends at its end.
    m_globals.Settings().m_LastUsedDoc = 130;
    m_globals.Settings().m_LastUsedDocSelStart = 5;
    m_globals.Settings().m_LastUsedDocSelEnd = 100000;
    m_view->ShowItem(0, &first);
    EXPECT_EQ(m_view->textCursor().selectionStart(), 5);
    // characterCount includes the closing paragraph break, so the last position is one less: 18
    // characters of text here, a count of 19 and an end at 18.
    EXPECT_EQ(m_view->textCursor().selectionEnd(), m_view->document()->characterCount() - 1);
}

TEST_F(RichEditViewTest, PastedTextTakesTheViewersFontWhenFormattingAfterPasteIsOn)
{
    const struct
    {
        int formatAfterPaste;
        bool allInNewFont;
    } cases[] = {{1, true}, {0, false}};
    int32_t handle = 140;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.formatAfterPaste);
        m_globals.Settings().m_DerovEvo_Font_Name = QStringLiteral("Courier New");
        ++handle;
        const VDocumentRecord record = Document(handle, QStringLiteral("вставка%1").arg(handle),
                                                QStringLiteral(".txt"), "first line\n");
        m_view->ShowItem(0, &record);
        // The viewer's font changed since the text was shown.
        const QString family = AnotherFamily(QStringLiteral("Courier New"));
        // The change comes after ShowItem, so the old text is still in the former font and the
        // paste alone can bring the new face in.
        m_globals.Settings().m_DerovEvo_Font_Name = family;
        m_globals.Settings().m_DerovEvo_formatAfterPaste = c.formatAfterPaste;
        QApplication::clipboard()->setText(QStringLiteral("вставлено "));
        m_view->setFocus();
        m_view->moveCursor(QTextCursor::Start);
        QTest::keyClick(m_view.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Shown(), QStringLiteral("вставлено first line\n"));
        EXPECT_EQ(m_view->textCursor().position(), 10) << "the caret stays after the pasted text";
        const QStringList families = FamiliesOf(m_view->document());
        // The last run is old text. With the option on, the paste reformats the whole document;
        // with it off, the pasted words take on the old face too, so no run has the new one.
        EXPECT_EQ(families.last() == family, c.allInNewFont);
        for (const QString &face : families)
            EXPECT_EQ(face == family, c.allInNewFont) << face.toStdString();
    }
}

TEST_F(RichEditViewTest, PrintingAsksThePrintDialogFirst)
{
    const VDocumentRecord record = Document(150, QStringLiteral("печать2"), QStringLiteral(".txt"), "line one\n");
    m_view->ShowItem(0, &record);
    EXPECT_EQ(m_view->OnUpdateCmd(57607) & 1, 1);
    // Cancelled: the dialog was there, nothing is printed.
    QString title;
    // The handler is set before the command, which does not return until the dialog closes. The
    // type check does not end the handler, so whatever dialog came up is closed by reject. If none
    // comes up, title stays empty and the comparison below fails.
    UiTest::WhenModal([&](QWidget *modal) {
        title = modal->windowTitle();
        EXPECT_NE(qobject_cast<QPrintDialog *>(modal), nullptr) << modal->metaObject()->className();
        static_cast<QDialog *>(modal)->reject();
    });
    m_view->OnCmdMsg(57607);
    EXPECT_EQ(title, QStringLiteral("Печать"));

    // Accepted with a file as the printer: the document is in it.
    const QString pdf = m_folder + QStringLiteral("/dialog.pdf");
    UiTest::WhenModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QPrintDialog *>(modal);
        ASSERT_NE(dialog, nullptr);
        // The dialog's printer is the one the view prints to, so turning it to a PDF file here
        // sends the pages there without a real printer.
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        dialog->done(QDialog::Accepted);
    });
    m_view->OnCmdMsg(57607);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}

// The view over the real local file cache, with a clock the test turns.
class RichEditViewCacheTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        std::unique_ptr<LocalFileManager> cache = m_folders.Open();
        m_cache = cache.get();
        m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache.release()));
        VCachedFileLookup::SetInstance(m_cache);
        m_globals.Context().SetUserId(kMe);
        m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
        m_view = std::make_unique<VRichEditView>();
        // The lambda reads m_now at each call, so a test moves the view's clock by assigning to
        // that member.
        m_view->SetClock([this] { return m_now; });
        m_view->resize(600, 400);
        m_view->show();
    }
    void TearDown() override
    {
        m_view.reset();
        VCachedFileLookup::SetInstance(nullptr);
    }
    VDocumentRecord Cached(int32_t handle, const QString &name, int32_t holder)
    {
        // The file is put on disk first and then registered as edition 3; EditTime asks with the
        // same key.
        m_folders.PutFile(name + QStringLiteral(".txt"), "abc");
        VDocumentRecord record = CacheFolders::Record(handle, 3);
        record.SetName(name);
        record.SetExtension(QStringLiteral(".txt"));
        record.SetHolderId(holder);
        VRequestStatus status;
        EXPECT_TRUE(m_cache->AddFile({handle, 3}, QString(), name + QStringLiteral(".txt"), 1, record, status))
            << status.GetText().toStdString();
        return record;
    }
    int32_t EditTime(int32_t handle)
    {
        VCacheEntry entry;
        EXPECT_TRUE(m_cache->GetInfo({handle, 3}, entry));
        return entry.manTime;
    }

    VClientGlobals m_globals;
    CacheFolders m_folders{QStringLiteral("editprofile")};
    LocalFileManager *m_cache = nullptr;
    ScriptedAnswerer m_answers;
    int64_t m_now = 1000;
    std::unique_ptr<VRichEditView> m_view;
};

TEST_F(RichEditViewCacheTest, TheTimeAFileIsEditableHereIsAddedToItsCacheEntry)
{
    const VDocumentRecord mine = Cached(200, QStringLiteral("отчёт"), kMe);
    m_view->ShowItem(0, &mine);
    ASSERT_FALSE(m_view->IsViewReadOnly());
    m_now = 1075;
    QTest::sendKeyEvent(QTest::Click, m_view.get(), Qt::Key_unknown, QStringLiteral("x"), {});
    QTest::keyClick(m_view.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(m_view->document()->isModified());
    // 1075 - 1000. The count starts again at the save, so leaving the file at 1105 adds just 30
    // and gives 105, without counting the first 75 twice.
    EXPECT_EQ(EditTime(200), 75) << "added at the save";
    m_now = 1105;
    m_view->ShowItem(0, nullptr);
    EXPECT_EQ(EditTime(200), 105) << "added when the view leaves the file";
    // From 1105 to 1200 the file is not shown and nothing counts; from 1200 to 1210 another 10
    // make 115.
    m_now = 1200;
    m_view->ShowItem(0, &mine);
    m_now = 1210;
    // Another document: the first one's time ends there.
    const VDocumentRecord other = Cached(201, QStringLiteral("чужой"), kOther);
    m_view->ShowItem(0, &other);
    EXPECT_EQ(EditTime(200), 115);
    // A long stretch on the other user's file: were it counted, one of the two entries would grow
    // by 3790.
    m_now = 5000;
    m_view->ShowItem(0, nullptr);
    EXPECT_EQ(EditTime(201), 0) << "a read-only file counts nothing";
    EXPECT_EQ(EditTime(200), 115);
}

} // namespace
