// The external commands on folders, values, pickers, imports and documents,
// run through the dispatcher against a real server on loopback.

#include "cachefixture.h"
#include "diskfull.h"
#include "docsfixture.h"
#include "scriptedanswerer.h"
#include "testenv.h"
#include "uitestsupport.h"
#include "vadmintreectrl.h"
#include "varchivecommands.h"
#include "vclientsettings.h"
#include "vcontrolid.h"
#include "vdlgsearchfolder.h"
#include "vdlgselectobject.h"
#include "vdoclinks.h"
#include "vfoldertreectrl.h"
#include "vframeglobals.h"
#include "vstringtable.h"
#include "vsubscriptionhub.h"
#include "vsystemerrors.h"
#include "vopeninterface.h"
#include "vsearchquery.h"
#include "vservertime.h"
#include "vurl.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs action on the modal dialog of type T once it is shown.
template <class T>
void WhenShown(std::function<void(T &)> action)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(*dialog);
        } else if (++*tries > 2000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no dialog";
        }
    });
    timer->start();
}

// Closes with Cancel the first modal dialog shown while it lives, and
// remembers its class.
class ModalCloser
{
public:
    ModalCloser()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                m_timer.stop();
                shown = QString::fromLatin1(dialog->metaObject()->className());
                dialog->reject();
            }
        });
        m_timer.start();
    }
    QString shown;

private:
    QTimer m_timer;
};

struct Case
{
    QString command;
    QString answer;
    bool prefixOnly = false; // the answer begins with it (a server text follows)
};

class ArchiveCommandsE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        DocsE2E::SetUp();
        std::unique_ptr<LocalFileManager> cache = m_cacheFolders.Open();
        Context().SetFileCache(VAdoptOwned<VFileCacheInterface>(cache.release()));
        m_globals.Settings().m_workFolder = TestEnv::MakeDir(QStringLiteral("work")) + QLatin1Char('/');
        RegisterArchiveCommands();
    }
    void TearDown() override
    {
        UnregisterArchiveCommands();
        DocsE2E::TearDown();
    }

    static QString Run(const QString &command)
    {
        int restore = 1;
        return ExecuteOpenInterfaceCommand(command, restore);
    }
    static void Check(const QList<Case> &cases)
    {
        for (const Case &c : cases) {
            const QString answer = Run(c.command);
            if (c.prefixOnly)
                EXPECT_TRUE(answer.startsWith(c.answer) && answer.size() > c.answer.size())
                    << c.command.toStdString() << " -> " << answer.toStdString();
            else
                EXPECT_EQ(answer, c.answer) << c.command.toStdString();
        }
    }
    QString FolderName(int32_t folder)
    {
        VFolderRecord record;
        VRequestStatus status;
        EXPECT_TRUE(Session().GetFolder(folder, record, status)) << status.GetText().toStdString();
        return record.GetName();
    }
    // Logs the context in as another user of the sample archive.
    void BecomeUser(const QString &user)
    {
        auto other = m_server.Login({"tcp", false, false}, user);
        ASSERT_TRUE(other->status.Succeeded());
        Context().SetUserId(other->userId);
        Context().SetUserHandle(other->userHandle);
        Context().SetServerSession(VAdoptOwned(other->session.release()));
        m_others.push_back(std::move(other));
    }

    CacheFolders m_cacheFolders{QStringLiteral("commands-profile")};
    ScriptedAnswerer m_answers;
    std::vector<std::unique_ptr<TestClient>> m_others;
};

TEST_F(ArchiveCommandsE2E, FolderAndValueCommandsAnswerEveryCaseOfTheirTable)
{
    const int32_t parent = NewFolder(QStringLiteral("Входящие ОИ"));
    const int32_t other = NewFolder(QStringLiteral("Архив ОИ"));
    const QString created = Run(QStringLiteral("CreateFolder(%1, Отчёты за квартал)").arg(parent));
    ASSERT_TRUE(created.startsWith(QStringLiteral("Ok."))) << created.toStdString();
    const int32_t folder = created.mid(3).toInt();
    ASSERT_GT(folder, 0);
    EXPECT_EQ(FolderName(folder), QStringLiteral("Отчёты за квартал"));

    Check({
        {QStringLiteral("GetClientVersion()"), QStringLiteral("Ok.2.6")},
        {QStringLiteral("CreateFolder(-1, Отчёты)"), QStringLiteral("Error.Неверно указана родительская папка.")},
        {QStringLiteral("CreateFolder(%1, a/b)").arg(parent), QStringLiteral("Error.Ошибка создания папки: "), true},
        {QStringLiteral("RenameFolder(%1a, Сводки)").arg(folder), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("RenameFolder(%1, Сводки за май)").arg(folder), QStringLiteral("Ok.")},
        {QStringLiteral("RenameFolder(%1, )").arg(folder), QStringLiteral("Error.Ошибка переименования папки: "), true},
        {QStringLiteral("FindFolder(Сводки за май)"), QStringLiteral("Ok.%1").arg(folder)},
        {QStringLiteral("FindFolder(Такой папки нет)"), QStringLiteral("Ok.")},
        {QStringLiteral("MoveFolder(x, %1)").arg(other), QStringLiteral("Error.Неверно указана перемещаемая папка.")},
        {QStringLiteral("MoveFolder(%1, -1)").arg(folder), QStringLiteral("Error.Неверно указана новая родительская папка.")},
        {QStringLiteral("MoveFolder(%1, %2)").arg(folder).arg(other), QStringLiteral("Ok.")},
        {QStringLiteral("MoveFolder(%1, 99999)").arg(folder), QStringLiteral("Error.Ошибка перемещения папки: "), true},
        {QStringLiteral("DeleteFolder(12a)"), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("DeleteFolder()"), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("DeleteFolder(99999)"), QStringLiteral("Error.Ошибка удаления папки: "), true},
        {QStringLiteral("SetValue(, 1)"), QStringLiteral("Error.Константа не указана")},
        {QStringLiteral("SetValue(Отдел, Бухгалтерия)"), QStringLiteral("Ok.")},
        {QStringLiteral("GetValue(Отдел)"), QStringLiteral("Ok.Бухгалтерия")},
        {QStringLiteral("SetValue(Отдел,)"), QStringLiteral("Ok.")},
        {QStringLiteral("GetValue(Отдел)"), QStringLiteral("Ok.")},
        {QStringLiteral("GetValue()"), QStringLiteral("Error.Константа не указана")},
        {QStringLiteral("OpenFolder(x)"), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("OpenFolder(%1)").arg(folder), QStringLiteral("Error.Клиент не готов")},
    });
    // The move and the new name are on the server.
    VFolderRecord moved;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetFolder(folder, moved, status));
    EXPECT_EQ(moved.GetHParent(), other);
    EXPECT_EQ(Run(QStringLiteral("DeleteFolder(%1)").arg(folder)), QStringLiteral("Ok."));
    EXPECT_FALSE(Session().GetFolder(folder, moved, status));

    // The server decides: a plain user may not set constants nor delete the
    // archive's top folder.
    BecomeUser(QStringLiteral("petrova"));
    Check({
        {QStringLiteral("SetValue(Отдел, Склад)"), QStringLiteral("Error.Ошибка записи константы: "), true},
        {QStringLiteral("DeleteFolder(%1)").arg(m_root), QStringLiteral("Error.Ошибка удаления папки: "), true},
    });
}

TEST_F(ArchiveCommandsE2E, PickersAnswerTheChoiceOrWhyThereIsNone)
{
    // Cancelled, and confirmed with nothing chosen.
    WhenShown<VDlgSelectObject>([](VDlgSelectObject &dialog) { dialog.reject(); });
    EXPECT_EQ(Run(QStringLiteral("SelectFolderDlg()")), QStringLiteral("Error.Выбор папки отменен пользователем."));
    WhenShown<VDlgSelectObject>([](VDlgSelectObject &dialog) { dialog.reject(); });
    EXPECT_EQ(Run(QStringLiteral("SelectDocumentDlg()")), QStringLiteral("Error.Выбор документа отменен пользователем."));
    WhenShown<VDlgSelectObject>([](VDlgSelectObject &dialog) {
        dialog.Tree()->setCurrentItem(nullptr);
        dialog.accept();
    });
    EXPECT_EQ(Run(QStringLiteral("SelectFolderDlg()")), QStringLiteral("Error.Внутренняя ошибка, команда прервана"));
    // Only the focus frame on "Архив", as the tree puts it there when it gets
    // the focus, and OK: nothing was chosen either.
    WhenShown<VDlgSelectObject>([](VDlgSelectObject &dialog) {
        QTreeWidget *tree = dialog.Tree();
        tree->setFocus();
        tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        ASSERT_EQ(tree->currentItem(), tree->topLevelItem(0));
        QTest::mouseClick(FindControlAs<QPushButton>(&dialog, 1), Qt::LeftButton);
    });
    EXPECT_EQ(Run(QStringLiteral("SelectFolderDlg()")), QStringLiteral("Error.Внутренняя ошибка, команда прервана"));

    // The top folder chosen: its id; in the document picker it is no document.
    auto chooseTop = [](VDlgSelectObject &dialog) {
        dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0));
        dialog.accept();
    };
    WhenShown<VDlgSelectObject>(chooseTop);
    EXPECT_EQ(Run(QStringLiteral("SelectFolderDlg()")), QStringLiteral("Ok.%1").arg(m_root));
    WhenShown<VDlgSelectObject>(chooseTop);
    EXPECT_EQ(Run(QStringLiteral("SelectDocumentDlg()")), QStringLiteral("Error.Необходимо выбрать документ!"));

    WhenShown<DlgSearchFolder>([](DlgSearchFolder &dialog) { dialog.reject(); });
    EXPECT_EQ(Run(QStringLiteral("OpenFolderSearchDlg(Отчёты)")),
              QStringLiteral("Error.Диалог поиска папки был закрыт пользователем"));
}

TEST_F(ArchiveCommandsE2E, ImportFilesTakesTheRegularFilesOfOneDirectoryAndRefusesUnsafePaths)
{
    const int32_t folder = NewFolder(QStringLiteral("Сканы ОИ"));
    WriteFile(QStringLiteral("пачка/акт сверки.txt"), "акт");
    WriteFile(QStringLiteral("пачка/договор.txt"), "договор");
    WriteFile(QStringLiteral("пачка/.скрытый.txt"), "нет");
    WriteFile(QStringLiteral("пачка/вложенная/письмо.txt"), "нет");
    WriteFile(QStringLiteral("чужое/секрет.txt"), "секрет");
    const QString batch = LocalPath(QStringLiteral("пачка"));
    ASSERT_TRUE(QFile::link(LocalPath(QStringLiteral("чужое/секрет.txt")), batch + QStringLiteral("/ссылка.txt")));
    ASSERT_TRUE(QFile::link(batch, LocalPath(QStringLiteral("ссылка-на-пачку"))));

    Check({
        {QStringLiteral("ImportFiles(x, %1)").arg(batch), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("ImportFiles(%1)").arg(folder), QStringLiteral("Error.Необходимо указать полный путь.")},
        {QStringLiteral("ImportFiles(%1, пачка)").arg(folder), QStringLiteral("Error.Необходимо указать полный путь.")},
        {QStringLiteral("ImportFiles(%1, %2/)").arg(folder).arg(batch), QStringLiteral("Error.Документы не найдены, ошибочный путь.")},
        {QStringLiteral("ImportFiles(%1, %2/нет)").arg(folder).arg(batch), QStringLiteral("Error.Документы не найдены, ошибочный путь.")},
        {QStringLiteral("ImportFiles(%1, %2)").arg(folder).arg(LocalPath(QStringLiteral("ссылка-на-пачку"))),
         QStringLiteral("Error.Документы не найдены, ошибочный путь.")},
        {QStringLiteral("ImportFiles(%1, %2, *.doc)").arg(folder).arg(batch), QStringLiteral("Ok.")},
        {QStringLiteral("ImportFilesEx(%1, %2, *.txt, отчёт.txt)").arg(folder).arg(batch),
         QStringLiteral("Error.Необходимо указать полный путь.")},
    });
    EXPECT_TRUE(Documents(folder).isEmpty());

    // Two documents named by their files' titles; the hidden file, the link
    // and the sub-directory's file stay out.
    const QString answer = Run(QStringLiteral("ImportFiles(%1, %2 , *.txt)").arg(folder).arg(batch));
    ASSERT_TRUE(answer.startsWith(QStringLiteral("Ok."))) << answer.toStdString();
    const QStringList ids = answer.mid(3).split(u',');
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(Record(ids.at(0).toInt()).GetName(), QStringLiteral("Акт сверки"));
    EXPECT_EQ(Record(ids.at(1).toInt()).GetName(), QStringLiteral("Договор"));
    EXPECT_EQ(Content(ids.at(1).toInt()), QByteArray("договор"));
    EXPECT_EQ(Documents(folder).size(), 2);
}

// A folder holding a FIFO is refused, naming it, before any document is made
// (a read of one waits for a writer). A file that says it is empty and
// gives bytes when read (the system's /proc) is stored with what its read
// gives, not as an empty document.
TEST_F(ArchiveCommandsE2E, ImportFilesRefusesAFifoAndStoresWhatAFileOfSizeZeroGives)
{
    const int32_t folder = NewFolder(QStringLiteral("Особые ОИ"));
    WriteFile(QStringLiteral("особые/акт.txt"), "акт");
    const QString dir = LocalPath(QStringLiteral("особые"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/канал.txt")).constData(), 0600), 0);
    const QString refused = Run(QStringLiteral("ImportFiles(%1, %2, *.txt)").arg(folder).arg(dir));
    EXPECT_TRUE(refused.startsWith(
        QStringLiteral("Error.Ошибка при создании документа, указанный путь не является обычным файлом (")))
        << refused.toStdString();
    EXPECT_TRUE(refused.endsWith(QStringLiteral("/канал.txt)"))) << refused.toStdString();
    EXPECT_TRUE(Documents(folder).isEmpty());

    // This process's command line: its file says size 0.
    const QString proc = QStringLiteral("/proc/%1").arg(::getpid());
    QFile commandLine(proc + QStringLiteral("/cmdline"));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    ASSERT_EQ(commandLine.size(), 0);
    const QByteArray expected = commandLine.readAll();
    ASSERT_FALSE(expected.isEmpty());
    const QString answer = Run(QStringLiteral("ImportFiles(%1, %2, cmdline)").arg(folder).arg(proc));
    ASSERT_TRUE(answer.startsWith(QStringLiteral("Ok."))) << answer.toStdString();
    const QStringList ids = answer.mid(3).split(u',');
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(Content(ids.first().toInt()), expected);
}

TEST_F(ArchiveCommandsE2E, ImportStopsAtTheFirstFailureAndKeepsTheDocumentsBefore)
{
    const int32_t folder = NewFolder(QStringLiteral("Пакет ОИ"));
    WriteFile(QStringLiteral("пакет/а.txt"), "первый");
    WriteFile(QStringLiteral("пакет/б.a b"), "отказ"); // an extension the server refuses
    WriteFile(QStringLiteral("пакет/в.txt"), "третий");
    const QString dir = LocalPath(QStringLiteral("пакет"));

    const QString answer = Run(QStringLiteral("ImportFiles(%1, %2)").arg(folder).arg(dir));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Error.Ошибка при создании документа: ")) && answer.size() > 37)
        << answer.toStdString();
    VDocumentRecordArray kept = Documents(folder);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().GetName(), QStringLiteral("А"));

    // The id file keeps the line written before the failure, in CR LF.
    const QString idFile = LocalPath(QStringLiteral("ид.txt"));
    const QString again = Run(QStringLiteral("ImportFilesEx(%1, %2, *.*, %3)").arg(folder).arg(dir).arg(idFile));
    EXPECT_TRUE(again.startsWith(QStringLiteral("Error.Ошибка при создании документа: "))) << again.toStdString();
    kept = Documents(folder);
    ASSERT_EQ(kept.size(), 2);
    QFile written(idFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray lines = written.readAll();
    EXPECT_TRUE(lines.endsWith("\r\n"));
    EXPECT_EQ(lines.count("\r\n"), 1);
}

TEST_F(ArchiveCommandsE2E, ImportFilesExWritesTheIdFileWithoutFollowingLinks)
{
    const int32_t folder = NewFolder(QStringLiteral("Почта ОИ"));
    WriteFile(QStringLiteral("почта/письмо.txt"), "письмо");
    WriteFile(QStringLiteral("почта/ответ.txt"), "ответ");
    const QString dir = LocalPath(QStringLiteral("почта"));

    // Into a new temporary file named "OI...", one id and CR LF per document.
    const QString answer = Run(QStringLiteral("ImportFilesEx(%1, %2, *.txt)").arg(folder).arg(dir));
    ASSERT_TRUE(answer.startsWith(QStringLiteral("Ok."))) << answer.toStdString();
    const QString path = answer.mid(3);
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("OI")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray expected;
    for (const VDocumentRecord &record : Documents(folder))
        expected += QByteArray::number(record.GetHDoc()) + "\r\n";
    EXPECT_EQ(file.readAll().size(), expected.size());
    file.close();
    QFile::remove(path);

    // A link where the id file should be is refused and its target kept.
    const QString victim = WriteFile(QStringLiteral("важное.txt"), "не трогать");
    const QString link = LocalPath(QStringLiteral("ссылка-ид.txt"));
    ASSERT_TRUE(QFile::link(victim, link));
    const QString refused = Run(QStringLiteral("ImportFilesEx(%1, %2, *.doc, %3)").arg(folder).arg(dir).arg(link));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Error.File error: "))) << refused.toStdString();
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("не трогать"));

    // No matching file: an empty id file and its path.
    const QString empty = LocalPath(QStringLiteral("пусто.txt"));
    const QString none = Run(QStringLiteral("ImportFilesEx(%1, %2, *.doc, %3)").arg(folder).arg(dir).arg(empty));
    EXPECT_EQ(none, QStringLiteral("Ok.") + QFileInfo(empty).canonicalFilePath());
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

// The id file over a caller's existing file on a full disk: the document
// is made, the old file stays byte for byte, and the answer gives the
// system's own reason, not a plain input/output error.
TEST_F(ArchiveCommandsE2E, ImportFilesExOnAFullDiskLeavesTheCallersIdFileAsItWas)
{
    const int32_t folder = NewFolder(QStringLiteral("Полный диск ОИ"));
    WriteFile(QStringLiteral("полный/акт.txt"), "акт");
    const QString dir = LocalPath(QStringLiteral("полный"));
    QByteArray old;
    for (int id = 100000; old.size() < 1024; ++id)
        old += QByteArray::number(id) + "\r\n";
    const QString idFile = QFileInfo(WriteFile(QStringLiteral("ид-прежний.txt"), old)).canonicalFilePath();
    QString answer;
    {
        DiskFullAtWriteOf full(QFileInfo(idFile).fileName());
        answer = Run(QStringLiteral("ImportFilesEx(%1, %2, *.txt, %3)").arg(folder).arg(dir).arg(idFile));
        EXPECT_TRUE(full.Met());
    }
    EXPECT_EQ(answer, QStringLiteral("Error.") + FormatFileExceptionText(EFBIG, idFile));
    QFile kept(idFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    EXPECT_EQ(QDir(QFileInfo(idFile).absolutePath()).entryList({QStringLiteral("ид-прежний.txt*")},
                                                               QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("ид-прежний.txt")});
    EXPECT_EQ(Documents(folder).size(), 1);
}

TEST_F(ArchiveCommandsE2E, CreateDocumentCommandsAnswerEveryCase)
{
    const int32_t folder = NewFolder(QStringLiteral("Новые ОИ"));
    const QString file = WriteFile(QStringLiteral("отчёт за май.txt"), "май");
    const QString link = LocalPath(QStringLiteral("ссылка.txt"));
    ASSERT_TRUE(QFile::link(file, link));

    Check({
        {QStringLiteral("CreateDocument(x, %1)").arg(file), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("CreateDocument(%1)").arg(folder),
         QStringLiteral("Error.Ошибка при создании документа, не указано имя файла")},
        {QStringLiteral("CreateDocument(%1, отчёт за май.txt)").arg(folder), QStringLiteral("Error.Необходимо указать полный путь.")},
        {QStringLiteral("CreateDocument(%1, /нет/такого.txt)").arg(folder),
         QStringLiteral("Error.Ошибка при создании документа, указанный файл не найден (/нет/такого.txt)")},
        {QStringLiteral("CreateDocument(%1, %2)").arg(folder).arg(link),
         QStringLiteral("Error.Ошибка при создании документа, указанный путь не является обычным файлом (%1)").arg(link)},
        {QStringLiteral("CreateDocument(%1, %2)").arg(folder).arg(m_files.path()),
         QStringLiteral("Error.Ошибка при создании документа, указанный путь не является обычным файлом (%1)").arg(m_files.path())},
        {QStringLiteral("CreateDocumentFromTemplate(x, 5)"), QStringLiteral("Error.Неверно указана папка.")},
        {QStringLiteral("CreateDocumentFromTemplate(%1, x)").arg(folder), QStringLiteral("Error.Неверно указан документ-шаблон.")},
        {QStringLiteral("CreateDocumentFromTemplate(%1, 99999)").arg(folder),
         QStringLiteral("Error.Ошибка получения информации о шаблоне: "), true},
        {QStringLiteral("CreateDocumentFromTemplate(%1, 99999, Имя)").arg(folder),
         QStringLiteral("Error.Ошибка при создании документа из шаблона. "), true},
    });

    // The file's title, or the given name.
    const QString titled = Run(QStringLiteral("CreateDocument(%1, %2)").arg(folder).arg(file));
    ASSERT_TRUE(titled.startsWith(QStringLiteral("Ok."))) << titled.toStdString();
    EXPECT_EQ(Record(titled.mid(3).toInt()).GetName(), QStringLiteral("Отчёт за май"));
    EXPECT_EQ(Record(titled.mid(3).toInt()).GetCategory(), 3);
    const QString named = Run(QStringLiteral("CreateDocument(%1, %2, Сводка)").arg(folder).arg(file));
    ASSERT_TRUE(named.startsWith(QStringLiteral("Ok."))) << named.toStdString();
    EXPECT_EQ(Record(named.mid(3).toInt()).GetName(), QStringLiteral("Сводка"));
    EXPECT_EQ(Content(named.mid(3).toInt()), QByteArray("май"));

    // From a template: the template's name unless one is given.
    const int32_t model = titled.mid(3).toInt();
    const QString copy = Run(QStringLiteral("CreateDocumentFromTemplate(%1, %2)").arg(folder).arg(model));
    ASSERT_TRUE(copy.startsWith(QStringLiteral("Ok."))) << copy.toStdString();
    EXPECT_EQ(Record(copy.mid(3).toInt()).GetName(), QStringLiteral("Отчёт за май"));
    const QString renamed = Run(QStringLiteral("CreateDocumentFromTemplate(%1, %2x, Письмо)").arg(folder).arg(model));
    ASSERT_TRUE(renamed.startsWith(QStringLiteral("Ok."))) << renamed.toStdString();
    EXPECT_EQ(Record(renamed.mid(3).toInt()).GetName(), QStringLiteral("Письмо"));
}

TEST_F(ArchiveCommandsE2E, DocumentCommandsAnswerEveryCaseOfTheirTable)
{
    const int32_t folder = NewFolder(QStringLiteral("Договоры ОИ"));
    const int32_t target = NewFolder(QStringLiteral("Исполненные ОИ"));
    const int32_t first = NewDocument(folder, QStringLiteral("Контракт ОИ поставки"), "поставка");
    const int32_t second = NewDocument(folder, QStringLiteral("Контракт ОИ аренды"), "аренда");
    const int32_t plain = NewDocument(folder, QStringLiteral("Счёт"), "счёт");

    Check({
        {QStringLiteral("DeleteDocument(0)"), QStringLiteral("Error.Неверно указан документ для удаления.")},
        {QStringLiteral("DeleteDocument(abc)"), QStringLiteral("Error.Неверно указан документ для удаления.")},
        {QStringLiteral("DeleteDocument()"), QStringLiteral("Error.Неверно указан документ для удаления.")},
        {QStringLiteral("DeleteDocument(99999)"), QStringLiteral("Error.Ошибка удаления документа: "), true},
        {QStringLiteral("RenameDocument(x, Имя)"), QStringLiteral("Error.Неверно указан документ для переименования.")},
        {QStringLiteral("RenameDocument(%1x, Контракт ОИ поставки №2)").arg(first), QStringLiteral("Ok.")},
        {QStringLiteral("RenameDocument(99999, Имя)"), QStringLiteral("Error.Ошибка переименования документа: "), true},
        {QStringLiteral("MoveDocument(0, %1)").arg(target), QStringLiteral("Error.Неверно указан документ для перемещения.")},
        {QStringLiteral("MoveDocument(%1, x)").arg(plain), QStringLiteral("Error.Неверно указана папка для перемещения документа.")},
        {QStringLiteral("MoveDocument(%1, 99999)").arg(plain), QStringLiteral("Error.Ошибка перемещения документа: "), true},
        {QStringLiteral("MoveDocument(%1, %2)").arg(plain).arg(target), QStringLiteral("Ok.")},
        {QStringLiteral("FindDocument()"), QStringLiteral("Error.Не указано имя документа")},
        {QStringLiteral("FindDocument(Нет такого документа*)"), QStringLiteral("Error.Документ не найден")},
        {QStringLiteral("OpenDocument(x)"), QStringLiteral("Error.Неверно указан документ для открытия.")},
        {QStringLiteral("OpenDocument(99999)"), QStringLiteral("Error.Ошибка получения информации о документе: "), true},
        {QStringLiteral("CheckOutDocument(x)"), QStringLiteral("Error.Неверно указан документ для блокировки.")},
        {QStringLiteral("CheckOutDocument(99999)"), QStringLiteral("Error.Ошибка при получении информации о документе: "), true},
        {QStringLiteral("CheckInDocument(x)"), QStringLiteral("Error.Неверно указан документ для разблокировки.")},
        {QStringLiteral("CheckInDocument(99999)"), QStringLiteral("Error.Ошибка при получении информации о документе: "), true},
        {QStringLiteral("GetLatestVersionOfDocument(x)"), QStringLiteral("Error.Неверно указан документ.")},
        {QStringLiteral("UpdateDocumentToServer(x)"), QStringLiteral("Error.Неверно указан документ.")},
        {QStringLiteral("UpdateDocumentToServer(%1)").arg(second), QStringLiteral("Error.Документ не заблокирован для редактирования")},
        {QStringLiteral("SetMasterDocument(x, %1)").arg(first), QStringLiteral("Error.Неверно указан подчиненный документ.")},
        {QStringLiteral("SetMasterDocument(%1, x)").arg(second), QStringLiteral("Error.Неверно указан главный документ.")},
        {QStringLiteral("SetMasterDocument(%1, %2, %3)").arg(second).arg(first).arg(QString(300, u'п')),
         QStringLiteral("Error.Ошибка при формировании составного документа: "), true},
        {QStringLiteral("SetMasterDocument(%1, 99999)").arg(second),
         QStringLiteral("Error.Ошибка при формировании составного документа: "), true},
        {QStringLiteral("OpenDocumentVersionDlg(%1x)").arg(first), QStringLiteral("Error.Неверно указан документ.")},
        {QStringLiteral("OpenDocumentVersionDlg(99999)"), QStringLiteral("Error.Ошибка получения информации о документе: "), true},
        {QStringLiteral("OpenDocumentInfoDlg(x)"), QStringLiteral("Error.Неверно указан документ.")},
        {QStringLiteral("OpenDocumentInfoDlg(99999)"), QStringLiteral("Error.Ошибка получения информации о документе")},
        {QStringLiteral("OpenMasterDocumentDlg(x)"), QStringLiteral("Error.Неверно указан документ.")},
        {QStringLiteral("OpenMasterDocumentDlg(99999)"), QStringLiteral("Error.Ошибка получения информации о документе")},
        {QStringLiteral("OpenMasterDocumentDlg(%1)").arg(plain), QStringLiteral("Error.Документ не является составным")},
    });
    EXPECT_EQ(Record(first).GetName(), QStringLiteral("Контракт ОИ поставки №2"));
    EXPECT_EQ(Record(plain).GetHFolder(), target);

    // Both contracts by a mask, in the server's order.
    const QString found = Run(QStringLiteral("FindDocument(Контракт ОИ*)"));
    ASSERT_TRUE(found.startsWith(QStringLiteral("Ok."))) << found.toStdString();
    QStringList ids = found.mid(3).split(u',');
    ids.sort();
    QStringList expected{QString::number(first), QString::number(second)};
    expected.sort();
    EXPECT_EQ(ids, expected);

    // The second becomes a part of the first.
    EXPECT_EQ(Run(QStringLiteral("SetMasterDocument(%1, %2, приложения)").arg(second).arg(first)), QStringLiteral("Ok."));
    EXPECT_TRUE(Record(first).IsCompound());

    EXPECT_EQ(Run(QStringLiteral("DeleteDocument(%1x)").arg(plain)), QStringLiteral("Ok."));
    VDocumentRecord gone;
    VRequestStatus status;
    EXPECT_FALSE(Session().GetDocumentInfo(plain, 0, gone, status));

    // The server decides: a document the administrator holds is not another
    // user's to delete, rename or move.
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(second, 0));
    take.SetTakeTime(VServerTime::Now());
    ASSERT_TRUE(Session().TakeDocument(take, status)) << status.GetText().toStdString();
    BecomeUser(QStringLiteral("petrova"));
    Check({
        {QStringLiteral("DeleteDocument(%1)").arg(second), QStringLiteral("Error.Ошибка удаления документа: "), true},
        {QStringLiteral("RenameDocument(%1, Чужое)").arg(second), QStringLiteral("Error.Ошибка переименования документа: "), true},
        {QStringLiteral("MoveDocument(%1, %2)").arg(second).arg(target), QStringLiteral("Error.Ошибка перемещения документа: "), true},
        {QStringLiteral("UpdateDocumentToServer(%1)").arg(second), QStringLiteral("Error.Документ не заблокирован для редактирования")},
    });
}

TEST_F(ArchiveCommandsE2E, TakingFetchingAndWritingBackGoThroughTheDocumentOperation)
{
    const int32_t folder = NewFolder(QStringLiteral("Правка ОИ"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Протокол"), "версия 1");

    // Fetched into a caller's file, replacing what was there.
    const QString target = WriteFile(QStringLiteral("копии/протокол.txt"), "старое");
    EXPECT_EQ(Run(QStringLiteral("GetLatestVersionOfDocument(%1, %2)").arg(hDoc).arg(target)), QStringLiteral("Ok.") + target);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("версия 1"));
    copy.close();
    // A link at the caller's path is replaced, its target never written.
    const QString victim = WriteFile(QStringLiteral("чужой.txt"), "не трогать");
    const QString link = LocalPath(QStringLiteral("копии/ссылка.txt"));
    ASSERT_TRUE(QFile::link(victim, link));
    EXPECT_TRUE(Run(QStringLiteral("GetLatestVersionOfDocument(%1, %2)").arg(hDoc).arg(link)).startsWith(QStringLiteral("Error.")));
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("не трогать"));
    EXPECT_EQ(Run(QStringLiteral("GetLatestVersionOfDocument(%1, копии/протокол.txt)").arg(hDoc)),
              QStringLiteral("Error.Необходимо указать полный путь."));

    // Without a path: the local copy's path.
    const QString local = Run(QStringLiteral("GetLatestVersionOfDocument(%1)").arg(hDoc));
    ASSERT_TRUE(local.startsWith(QStringLiteral("Ok."))) << local.toStdString();
    QFile cached(local.mid(3));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), QByteArray("версия 1"));
    cached.close();

    // Taken, changed in the cache, written back, returned.
    EXPECT_EQ(Run(QStringLiteral("CheckOutDocument(%1)").arg(hDoc)), QStringLiteral("Ok."));
    EXPECT_EQ(Record(hDoc).GetHolderId(), m_client->userId);
    const QString edit = Run(QStringLiteral("GetLatestVersionOfDocument(%1)").arg(hDoc)).mid(3);
    QFile::setPermissions(edit, QFile::ReadOwner | QFile::WriteOwner);
    {
        QFile file(edit);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << edit.toStdString();
        file.write("версия 2");
    }
    EXPECT_EQ(Run(QStringLiteral("UpdateDocumentToServer(%1)").arg(hDoc)), QStringLiteral("Ok."));
    EXPECT_EQ(Content(hDoc), QByteArray("версия 2"));

    // A caller's file: absolute, existing and regular only.
    const QString given = WriteFile(QStringLiteral("новая.txt"), "версия 3");
    const QString givenLink = LocalPath(QStringLiteral("новая-ссылка.txt"));
    ASSERT_TRUE(QFile::link(given, givenLink));
    Check({
        {QStringLiteral("UpdateDocumentToServer(%1, новая.txt)").arg(hDoc), QStringLiteral("Error.Необходимо указать полный путь.")},
        {QStringLiteral("UpdateDocumentToServer(%1, /нет/файла.txt)").arg(hDoc),
         QStringLiteral("Error.Ошибка при обновлении документа на сервер, указанный файл не найден(/нет/файла.txt)")},
        {QStringLiteral("UpdateDocumentToServer(%1, %2)").arg(hDoc).arg(givenLink),
         QStringLiteral("Error.Ошибка при обновлении документа на сервер, указанный путь не является обычным файлом(%1)").arg(givenLink)},
        {QStringLiteral("UpdateDocumentToServer(%1, %2)").arg(hDoc).arg(given), QStringLiteral("Ok.")},
    });
    EXPECT_EQ(Content(hDoc), QByteArray("версия 3"));
    EXPECT_EQ(Record(hDoc).GetHolderId(), m_client->userId);

    EXPECT_EQ(Run(QStringLiteral("CheckInDocument(%1)").arg(hDoc)), QStringLiteral("Ok."));
    EXPECT_EQ(Record(hDoc).GetHolderId(), 0);
    // Returned once more: the answer says why nothing was done.
    EXPECT_EQ(Run(QStringLiteral("CheckInDocument(%1)").arg(hDoc)),
              QStringLiteral("Error.Ошибка разблокировки документа: Нельзя освободить документ \"Протокол\", так как он Вами не "
                             "занят для редактирования."));
}

// The caller of a fetch sees no window: a local copy that disagrees with the
// server (and may hold the user's edits) is neither overwritten nor waited on
// with a question; the answer names the file and says it was kept.
TEST_F(ArchiveCommandsE2E, AFetchByCommandMeetsEveryPlacementQuestionWithoutABoxAndOverwritesNothing)
{
    const int32_t folder = NewFolder(QStringLiteral("Вопросы ОИ"));
    const int32_t otherFolder = NewFolder(QStringLiteral("Вопросы ОИ 2"));
    const QString workDir = m_globals.Settings().m_workFolder + QStringLiteral("совещания");
    ASSERT_TRUE(QDir().mkpath(workDir));
    const auto newDocument = [&](int32_t in, const QString &name, const QString &dir, const QByteArray &content) {
        const int32_t hDoc = NewCard(in, name, QStringLiteral(".txt"), dir);
        VRequestStatus status;
        EXPECT_TRUE(UploadDocumentFile(Session(), hDoc, WriteFile(QStringLiteral("выгрузка/%1.txt").arg(hDoc), content),
                                       QString(), QDateTime(), 0, status))
            << status.GetText().toStdString();
        return hDoc;
    };
    const auto fetch = [](int32_t hDoc) { return Run(QStringLiteral("GetLatestVersionOfDocument(%1)").arg(hDoc)); };
    const auto serverTime = [&](int32_t hDoc) { return Record(hDoc).GetModified().GetLocalTime(); };
    // The user's edit of a local copy: its content, and the time it shows.
    const auto edit = [](const QString &path, const QByteArray &content, const QDateTime &time) {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(content);
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    struct Local
    {
        int32_t hDoc;
        QString path;
    };
    struct Case
    {
        const char *name;
        std::function<Local()> prepare;
    };
    const Case cases[] = {
        {"a cached copy later than the server's",
         [&] {
             const int32_t hDoc = newDocument(folder, QStringLiteral("Протокол Б"), QString(), "с сервера");
             const QString path = fetch(hDoc).mid(3);
             edit(path, "правка пользователя", serverTime(hDoc).addSecs(3600));
             return Local{hDoc, path};
         }},
        {"a cached copy of the same time but another length",
         [&] {
             const int32_t hDoc = newDocument(folder, QStringLiteral("Протокол В"), QString(), "с сервера");
             const QString path = fetch(hDoc).mid(3);
             edit(path, "правка пользователя", serverTime(hDoc));
             return Local{hDoc, path};
         }},
        {"a copy taken for editing, older than the server's",
         [&] {
             const int32_t hDoc = newDocument(folder, QStringLiteral("Протокол А"), QString(), "с сервера");
             const QString path = fetch(hDoc).mid(3);
             EXPECT_EQ(Run(QStringLiteral("CheckOutDocument(%1)").arg(hDoc)), QStringLiteral("Ok."));
             edit(path, "правка пользователя", serverTime(hDoc).addSecs(-3600));
             return Local{hDoc, path};
         }},
        {"another document's copy under the name in the working folder",
         [&] {
             const int32_t first = newDocument(folder, QStringLiteral("Протокол Г"), workDir, "первый");
             const QString path = fetch(first).mid(3);
             edit(path, "правка пользователя", serverTime(first).addSecs(60));
             return Local{newDocument(otherFolder, QStringLiteral("Протокол Г"), workDir, "второй"), path};
         }},
        {"a file in the working folder the cache does not know",
         [&] {
             const int32_t hDoc = newDocument(folder, QStringLiteral("Протокол Д"), workDir, "с сервера");
             const QString path = workDir + QStringLiteral("/Протокол Д.txt");
             edit(path, "правка пользователя", serverTime(hDoc).addSecs(-3600));
             return Local{hDoc, path};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Local local = c.prepare();
        ASSERT_FALSE(local.path.isEmpty());
        ASSERT_TRUE(QFileInfo(local.path).isAbsolute()) << local.path.toStdString();
        ScriptedAnswerer answerer;
        const QString answer = fetch(local.hDoc);
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
        EXPECT_TRUE(answer.startsWith(QStringLiteral("Error.Ошибка получения последней версии документа: Файл"))
                    && answer.contains(local.path)
                    && answer.endsWith(QStringLiteral("Локальный файл оставлен без изменений, файл с сервера не получен.")))
            << answer.toStdString();
        QFile kept(local.path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("правка пользователя"));
        EXPECT_FALSE(QFile::exists(local.path + QStringLiteral(".BAK")));
    }

    // A taken document placed in the cache while its working folder led
    // elsewhere (swapped for a link), then fetched into that folder once it
    // is back: the cached copy, taken for editing, is kept without asking
    // whether to delete it of someone who is not there.
    {
        const QString swapped = m_globals.Settings().m_workFolder + QStringLiteral("смена");
        ASSERT_TRUE(QDir().mkpath(swapped));
        const int32_t hDoc = newDocument(folder, QStringLiteral("Протокол З"), swapped, "с сервера");
        ASSERT_EQ(Run(QStringLiteral("CheckOutDocument(%1)").arg(hDoc)), QStringLiteral("Ok."));
        ASSERT_TRUE(QDir(swapped).removeRecursively());
        ASSERT_TRUE(QFile::link(TestEnv::MakeDir(QStringLiteral("чужая")), swapped));
        const QString cached = fetch(hDoc).mid(3);
        ASSERT_FALSE(cached.startsWith(swapped)) << cached.toStdString();
        ASSERT_TRUE(QFile::remove(swapped));
        ASSERT_TRUE(QDir().mkpath(swapped));
        ScriptedAnswerer answerer;
        const QString answer = fetch(hDoc);
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
        EXPECT_EQ(answer, QStringLiteral("Ok.") + swapped + QStringLiteral("/Протокол З.txt"));
        EXPECT_EQ(TestEnv::ReadFile(cached), QByteArray("с сервера"));
    }

    // Released by a command, a taken document whose copy is later than the
    // server's stays taken: the release would lose the edits.
    {
        const int32_t hDoc = newDocument(folder, QStringLiteral("Протокол Е"), QString(), "с сервера");
        const QString path = fetch(hDoc).mid(3);
        ASSERT_EQ(Run(QStringLiteral("CheckOutDocument(%1)").arg(hDoc)), QStringLiteral("Ok."));
        edit(path, "правка пользователя", serverTime(hDoc).addSecs(3600));
        ScriptedAnswerer answerer;
        const QString answer = Run(QStringLiteral("CheckInDocument(%1)").arg(hDoc));
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
        EXPECT_TRUE(answer.startsWith(QStringLiteral("Error.Ошибка разблокировки документа: Документ на Вашем "
                                                     "компьютере имеет более позднюю дату")))
            << answer.toStdString();
        EXPECT_EQ(Record(hDoc).GetHolderId(), m_client->userId);
        EXPECT_EQ(TestEnv::ReadFile(path), QByteArray("правка пользователя"));
    }
}

// A check-out whose local copy cannot be made writable (its folder leads out
// of the allowed ones by now) says so, and nothing behind the link changes.
TEST_F(ArchiveCommandsE2E, ACheckOutWhoseCopyStaysReadOnlySaysSo)
{
    const int32_t folder = NewFolder(QStringLiteral("Занятие ОИ"));
    const QString workDir = m_globals.Settings().m_workFolder + QStringLiteral("команда");
    ASSERT_TRUE(QDir().mkpath(workDir));
    const int32_t hDoc = NewCard(folder, QStringLiteral("Протокол Ж"), QStringLiteral(".txt"), workDir);
    VRequestStatus status;
    ASSERT_TRUE(UploadDocumentFile(Session(), hDoc, WriteFile(QStringLiteral("Протокол Ж.txt"), "с сервера"), QString(),
                                   QDateTime(), 0, status))
        << status.GetText().toStdString();
    const QString path = Run(QStringLiteral("GetLatestVersionOfDocument(%1)").arg(hDoc)).mid(3);
    ASSERT_EQ(path, workDir + QStringLiteral("/Протокол Ж.txt"));
    // The folder swapped for a link to a folder of the user's own.
    const QString victim = TestEnv::MakeDir(QStringLiteral("свое"));
    const QString victimFile = victim + QStringLiteral("/Протокол Ж.txt");
    ASSERT_TRUE(TestEnv::WriteFile(victimFile, "свое"));
    ASSERT_TRUE(QFile::setPermissions(victimFile, QFileDevice::ReadOwner));
    ASSERT_TRUE(QDir().rename(workDir, workDir + QStringLiteral(".было")));
    ASSERT_TRUE(QFile::link(victim, workDir));

    ScriptedAnswerer answerer;
    const QString answer = Run(QStringLiteral("CheckOutDocument(%1)").arg(hDoc));
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Error.Документ \"Протокол Ж\" занят для редактирования, но его "
                                                 "локальная копия %1 осталась доступной только для чтения: ")
                                      .arg(path)))
        << answer.toStdString();
    EXPECT_EQ(Record(hDoc).GetHolderId(), m_client->userId);
    EXPECT_FALSE(QFile::permissions(victimFile) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    EXPECT_EQ(TestEnv::ReadFile(victimFile), QByteArray("свое"));
}

// The document's working folder (below the work folder) swapped by a
// co-worker for a link to the victim's ".ssh", which holds a file of the
// document's name, after the copy was fetched there: the command answers
// "Error." with the reason, and nothing of the victim's reaches the server.
TEST_F(ArchiveCommandsE2E, UpdateThroughAWorkingFolderSwappedForALinkSendsNothingFromBehindIt)
{
    const int32_t folder = NewFolder(QStringLiteral("Подмена ОИ"));
    const QString workDir = m_globals.Settings().m_workFolder + QStringLiteral("команда");
    ASSERT_TRUE(QDir().mkpath(workDir));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Ключ"), "подброшенный\n");
    ASSERT_GT(hDoc, 0);
    VRequestStatus status;
    ASSERT_TRUE(Session().SetDocumentProperty(hDoc, Record(hDoc).GetVersion(), QStringLiteral("WorkingDir"), workDir,
                                              status))
        << status.GetText().toStdString();
    const QString ssh = LocalPath(QStringLiteral("victim/.ssh"));
    ASSERT_TRUE(QDir().mkpath(ssh));
    const QByteArray key = "-----BEGIN OPENSSH PRIVATE KEY-----\nvictim\n";
    const QString victimFile = ssh + QStringLiteral("/Ключ.txt");
    ASSERT_TRUE(TestEnv::WriteFile(victimFile, key));

    EXPECT_EQ(Run(QStringLiteral("CheckOutDocument(%1)").arg(hDoc)), QStringLiteral("Ok."));
    const QString local = Run(QStringLiteral("GetLatestVersionOfDocument(%1)").arg(hDoc));
    ASSERT_EQ(local, QStringLiteral("Ok.") + workDir + QStringLiteral("/Ключ.txt"));
    const int32_t version = Record(hDoc).GetVersion();
    ASSERT_TRUE(QDir().rename(workDir, workDir + QStringLiteral("-aside")));
    ASSERT_TRUE(QFile::link(ssh, workDir));

    const QString answer = Run(QStringLiteral("UpdateDocumentToServer(%1)").arg(hDoc));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Error."))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("Каталог %1 ведет за пределы разрешенных папок.").arg(workDir)))
        << answer.toStdString();
    EXPECT_EQ(Record(hDoc).GetVersion(), version);
    EXPECT_EQ(Content(hDoc), QByteArray("подброшенный\n"));
    EXPECT_EQ(TestEnv::ReadFile(victimFile), key);
    EXPECT_EQ(QDir(ssh).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Ключ.txt")});
    QFile::remove(workDir);
}

TEST_F(ArchiveCommandsE2E, UpdateFindsTheFileInTheWorkingFolderWhenTheCacheHasNone)
{
    const int32_t folder = NewFolder(QStringLiteral("Рабочая ОИ"));
    const QString workDir = m_globals.Settings().m_workFolder + QStringLiteral("протоколы");
    QDir().mkpath(workDir);
    const int32_t hDoc = NewCard(folder, QStringLiteral("Решение"), QStringLiteral(".txt"), workDir);
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(hDoc, 0));
    take.SetTakeTime(VServerTime::Now());
    VRequestStatus status;
    ASSERT_TRUE(Session().TakeDocument(take, status)) << status.GetText().toStdString();

    EXPECT_EQ(Run(QStringLiteral("UpdateDocumentToServer(%1)").arg(hDoc)), QStringLiteral("Error.Файл на локальном компьютере не найден"));
    QFile file(workDir + QStringLiteral("/Решение.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("из рабочей папки");
    file.close();
    EXPECT_EQ(Run(QStringLiteral("UpdateDocumentToServer(%1)").arg(hDoc)), QStringLiteral("Ok."));
    EXPECT_EQ(Content(hDoc), QByteArray("из рабочей папки"));
}

} // namespace

namespace {

TEST_F(ArchiveCommandsE2E, DialogCommandsAnswerOnceTheirDialogIsClosed)
{
    const int32_t folder = NewFolder(QStringLiteral("Диалоги ОИ"));
    const int32_t master = NewDocument(folder, QStringLiteral("Отчёт годовой"), "отчёт");
    const int32_t part = NewDocument(folder, QStringLiteral("Приложение"), "приложение");
    ASSERT_EQ(Run(QStringLiteral("SetMasterDocument(%1, %2, приложения)").arg(part).arg(master)), QStringLiteral("Ok."));

    const struct
    {
        QString command;
        QString dialog;
        QString answer;
    } cases[] = {
        {QStringLiteral("OpenDocumentVersionDlg(%1)").arg(master), QStringLiteral("VersionsDialog"), QStringLiteral("Ok.")},
        {QStringLiteral("OpenDocumentInfoDlg(%1)").arg(master), QStringLiteral("VPropertySheet"), QStringLiteral("Ok.")},
        {QStringLiteral("OpenMasterDocumentDlg(%1)").arg(master), QStringLiteral("VDlgCompoundStructureView"),
         QStringLiteral("Ok.")},
        {QStringLiteral("CreateDocumentFromTemplate(%1)").arg(folder), QStringLiteral("VPropertySheet"),
         QStringLiteral("Error.Документ из шаблона не создан, выбор шаблона был закрыт пользователем")},
    };
    for (const auto &c : cases) {
        ModalCloser closer;
        EXPECT_EQ(Run(c.command), c.answer) << c.command.toStdString();
        EXPECT_EQ(closer.shown, c.dialog) << c.command.toStdString();
    }
}

} // namespace

namespace {

// Stands for the main window of the folder tree: passes every message on
// through its hub.
class HubFrame : public VMessageTarget
{
public:
    VLResult HandleWindowMessage(VMessageId id, VWParam wParam, VLParam lParam) override
    {
        VLResult answer = 0;
        hub.ForwardMessage(id, wParam, lParam, answer);
        return answer;
    }
    VSubscriptionHub hub;
};

TEST_F(ArchiveCommandsE2E, OpenFolderSelectsTheFolderInTheTreeOnceTheTreeIsThere)
{
    const int32_t parent = NewFolder(QStringLiteral("Дерево ОИ"));
    VFolderRecord child;
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateFolder(parent, QStringLiteral("Глубже"), child, status));

    VFrameGlobals::TreeFilled() = false;
    EXPECT_EQ(Run(QStringLiteral("OpenFolder(%1)").arg(child.GetHFolder())), QStringLiteral("Error.Клиент не готов"));

    HubFrame frame;
    VFolderTreeCtrl tree;
    tree.resize(360, 480);
    tree.show();
    tree.SetOwnerFrame(&frame, &frame.hub);
    ASSERT_TRUE(VFrameGlobals::TreeFilled());
    EXPECT_EQ(Run(QStringLiteral("OpenFolder( %1 )").arg(child.GetHFolder())), QStringLiteral("Ok."));
    ASSERT_NE(tree.currentItem(), nullptr);
    EXPECT_EQ(VFolderTreeBase::ItemData(tree.currentItem())->folder.GetHFolder(), child.GetHFolder());
    EXPECT_EQ(Run(QStringLiteral("OpenFolder(99999)")), QStringLiteral("Error.") + LoadResString(63462));
    VFrameGlobals::TreeFilled() = false;
}

} // namespace
