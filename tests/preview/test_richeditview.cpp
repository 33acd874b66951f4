#include "scriptedanswerer.h"
#include "uitestsupport.h"
#include "vclientcontext.h"
#include "vclientglobals.h"
#include "vclientmessages.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vfilecacheinterface.h"
#include "vricheditview.h"
#include "vrtfreader.h"
#include "vrtfwriter.h"
#include "testenv.h"

#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QHash>
#include <QPrinter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The local file cache as the viewer sees it: a document's edition has a file.
class FakeCache : public VFileCacheInterface
{
public:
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

constexpr int32_t kMe = 7;
constexpr int32_t kOther = 9;

class RichEditViewTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        m_cache = new FakeCache;
        m_globals.Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(m_cache));
        VCachedFileLookup::SetInstance(m_cache);
        m_globals.Context().SetUserId(kMe);
        m_globals.Context().SetStatusBar(&m_status);
        // Only files already in the cache: no server in these tests.
        m_globals.Settings().m_autoDownloadDerovEvoDocOnSelection = 0;
        m_folder = TestEnv::MakeDir(QStringLiteral("cache"));
        m_view = std::make_unique<VRichEditView>();
        m_view->resize(600, 400);
        m_view->show();
    }
    void TearDown() override
    {
        m_view.reset();
        VCachedFileLookup::SetInstance(nullptr);
        m_globals.Context().SetStatusBar(nullptr);
    }

    // A document whose cached file holds the bytes.
    VDocumentRecord Document(int32_t handle, const QString &name, const QString &extension, const QByteArray &bytes,
                             int32_t holder = kMe)
    {
        VDocumentRecord record;
        record.SetHDoc(handle);
        record.SetName(name);
        record.SetExtension(extension);
        record.SetVersion(1);
        record.SetHolderId(holder);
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
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, m_view.get(), Qt::Key_unknown, QString(c), {});
    }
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
        EXPECT_EQ(m_view->OnUpdateCmd(32825) & 1, 1);
        m_view->OnCmdMsg(32825);
        EXPECT_EQ(FileOf(record), CodePageFromUnicode(page.page, QStringLiteral("Я") + text));
        EXPECT_TRUE(m_status.message.contains(QStringLiteral("успешно сохранен"))) << m_status.message.toStdString();
    }
}

TEST_F(RichEditViewTest, TheRecordsEncodingBeatsTheDetectorAndRecodingSwitchesAndReloads)
{
    const QString text = QStringLiteral("Договор поставки оборудования\n");
    VDocumentRecord record = Document(5, QStringLiteral("договор"), QStringLiteral(".txt"),
                                      CodePageFromUnicode(VCodePage::Dos866, text));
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
    const QString wrong = CodePageToUnicode(VCodePage::Windows1251, CodePageFromUnicode(VCodePage::Dos866,
                                                                                      QStringLiteral("поставки")));
    VDocumentRecord mixed = Document(6, QStringLiteral("смесь"), QStringLiteral(".txt"),
                                     CodePageFromUnicode(VCodePage::Windows1251, QStringLiteral("Договор ") + wrong
                                                                                       + QStringLiteral(" оборудования")));
    mixed.SetEncoding(QStringLiteral("Windows-1251"));
    m_view->ShowItem(0, &mixed);
    QTextCursor cursor(m_view->document());
    cursor.setPosition(8);
    cursor.setPosition(8 + int(wrong.size()), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    m_view->OnCmdMsg(32864);
    EXPECT_EQ(Shown(), QStringLiteral("Договор поставки оборудования"));
}

TEST_F(RichEditViewTest, AnRtfDocumentIsEditedAndSavedWithItsFormatting)
{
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
    const VRtfReadResult result = VRtfReader::Read(FileOf(record), &saved);
    ASSERT_TRUE(result.rtf);
    EXPECT_FALSE(result.readOnly);
    EXPECT_EQ(saved.toPlainText(), QStringLiteral("Приказ\nтекст ещё"));
    EXPECT_EQ(saved.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(saved.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(RichEditViewTest, AnRtfFileWithContentTheWriterCannotKeepStaysReadOnlyAndUntouched)
{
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
    EXPECT_EQ(m_view->OnUpdateCmd(32825) & 1, 0);
    m_view->OnCmdMsg(32825);
    EXPECT_EQ(FileOf(record), rtf);
    // The veto before a check-in: modified while read-only.
    EXPECT_EQ(m_view->HandleWindowMessage(RWM_DOCMANIPULATOR_BEFORE_CHECK_IN_DOCUMENT, 0,
                                          reinterpret_cast<VLParam>(&record)),
              1);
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
    m_view->HandleWindowMessage(RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR, 0x4000, reinterpret_cast<VLParam>(&notice));
    EXPECT_EQ(Shown(), QStringLiteral("Файл занят"));
    const QString error = QStringLiteral("нет связи");
    m_view->HandleWindowMessage(RWM_MAINFRM_TO_RTF_EYE_SHOW_3DIRI_ERROR, 0, reinterpret_cast<VLParam>(&error));
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("\nОшибка:  нет связи\n\n\n\n Дата сообщения: ")));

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

} // namespace
