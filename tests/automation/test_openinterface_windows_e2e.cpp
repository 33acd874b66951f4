#include "openinterfacefixture.h"
#include "vdlgabout.h"

#include "vmarkuptext.h"
#include "vobjectlocation.h"

#include <QAbstractButton>
#include <QDialog>

#include <algorithm>

namespace {

// Closes the next modal dialog of type T through action, recording that it came.
template <class T>
void OnDialog(bool &seen, const std::function<void(T *)> &action)
{
    seen = false;
    UiTest::WhenModal([&seen, action](QWidget *widget) {
        auto *dialog = qobject_cast<T *>(widget);
        if (!dialog) {
            ADD_FAILURE() << "unexpected dialog " << widget->metaObject()->className();
            if (auto *other = qobject_cast<QDialog *>(widget))
                other->reject();
            return;
        }
        seen = true;
        action(dialog);
    });
}

} // namespace

TEST_F(OpenInterfaceE2E, WindowCommandsMoveTheMainWindowBringItUpAndGoToADocument)
{
    const QString ok = QStringLiteral("Ok.");
    EXPECT_EQ(Run("MinimizeClientWindow()"), ok);
    EXPECT_TRUE(m_frame->isMinimized());
    EXPECT_EQ(Run("maximizeclientwindow"), ok);
    EXPECT_TRUE(m_frame->isMaximized());
    EXPECT_FALSE(m_frame->isMinimized());
    EXPECT_EQ(Run("RestoreClientWindow()"), ok);
    EXPECT_FALSE(m_frame->isMaximized());
    EXPECT_FALSE(m_frame->isMinimized());

    // The refresh list runs in its order when the client is brought up.
    Subscriber views;
    m_frame->Hub().SubscribeMessage(RWM_REFRESH_BY_HANDLE, &views);
    m_frame->Hub().SubscribeMessage(RWM_EV_BOSSWINDOW_REFRESH, &views);
    QList<VObjectLocation> gone;
    Subscriber list;
    list.answer = [&gone](VMessageId, VWParam, VLParam lParam) {
        gone.append(*reinterpret_cast<const VObjectLocation *>(lParam));
        return VLResult(1);
    };
    m_frame->Hub().SubscribeMessage(RWM_GOTO_OBJECT, &list);
    m_frame->AddToOpenInterfaceRefresh(m_root);
    m_frame->AddToOpenInterfaceRefresh(-1);
    Run("MinimizeClientWindow()");
    EXPECT_EQ(Run(" BringClientToTop ( ) "), ok);
    EXPECT_FALSE(m_frame->isMinimized());
    EXPECT_TRUE(m_frame->OpenInterfaceRefreshList().isEmpty());
    ASSERT_EQ(views.calls.size(), 2);
    EXPECT_EQ(views.calls.at(0).id, RWM_REFRESH_BY_HANDLE);
    EXPECT_EQ(views.calls.at(0).lParam, VLParam(m_root));
    EXPECT_EQ(views.calls.at(1).id, RWM_EV_BOSSWINDOW_REFRESH);

    // Going to a document: the id read leniently, the list refreshed first.
    const int32_t folder = NewFolder(m_root, QStringLiteral("Переписка"));
    const int32_t letter = NewDocument(folder, QStringLiteral("Письмо"), "текст");
    EXPECT_EQ(Run("GotoDocument(abc)"), QStringLiteral("Error.Неверно указан ид документа."));
    EXPECT_TRUE(Run("GotoDocument(99999)").startsWith(QStringLiteral("Error.Ошибка получения информации о документе: ")));
    EXPECT_TRUE(gone.isEmpty());
    m_frame->AddToOpenInterfaceRefresh(folder);
    EXPECT_EQ(Run(QStringLiteral("GotoDocument(%1xyz)").arg(letter)), ok);
    EXPECT_TRUE(m_frame->OpenInterfaceRefreshList().isEmpty());
    EXPECT_EQ(views.calls.size(), 3);
    ASSERT_EQ(gone.size(), 1);
    EXPECT_EQ(gone.first(), VObjectLocation::Document(letter));
    m_frame->Hub().UnsubscribeMessage(0, &views);
    m_frame->Hub().UnsubscribeMessage(0, &list);

    // Today's assignments: a window that stays open after the answer.
    EXPECT_EQ(Run("OpenCurrentTasks ()"), ok);
    DlgTasksSimple *tasks = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<DlgTasksSimple *>(widget); candidate && candidate->isVisible())
            tasks = candidate;
    }
    ASSERT_NE(tasks, nullptr);
    EXPECT_FALSE(tasks->IsModalMode());
    tasks->close();
}

TEST_F(OpenInterfaceE2E, DialogCommandsAnswerWhatTheUserDidInTheirDialogs)
{
    const int32_t letter = NewDocument(m_root, QStringLiteral("Смета-кварц уникальная"), "смета");
    ASSERT_GT(letter, 0);
    Expect({
        {"SendMessage(abc, текст)", QStringLiteral("Error.Неверно указан документ для вложения в сообщение.")},
        {"SendMessage(99999)",
         QStringLiteral("Error.Ошибка при получении информации о документе. Вложить документ в сообщение не удалось.")},
    });

    // The notice dialog with the caller's text; the command's flags are up while it is open.
    bool seen = false;
    QString shown;
    int quiet = -1, external = -1;
    OnDialog<DlgSendMessage>(seen, [&](DlgSendMessage *dialog) {
        if (auto *text = FindControlAs<QPlainTextEdit>(dialog, DlgSendMessage::kTextId))
            shown = text->toPlainText();
        quiet = VClientContext::Quiet();
        external = VClientContext::ExternalCommand();
        dialog->reject();
    });
    EXPECT_EQ(Run(QStringLiteral("SendMessage(%1, Отчёт готов)").arg(letter)),
              QStringLiteral("Error.Отправка сообщения отменена пользователем"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(shown, QStringLiteral("Отчёт готов"));
    EXPECT_EQ(quiet, 1);
    EXPECT_EQ(external, 1);
    EXPECT_EQ(VClientContext::Quiet(), 0);
    EXPECT_EQ(VClientContext::ExternalCommand(), 0);
    OnDialog<DlgSendMessage>(seen, [&](DlgSendMessage *dialog) {
        shown = FindControlAs<QPlainTextEdit>(dialog, DlgSendMessage::kTextId)->toPlainText();
        dialog->QDialog::accept();
    });
    EXPECT_EQ(Run("SendMessage()"), QStringLiteral("Ok."));
    EXPECT_TRUE(seen);
    EXPECT_TRUE(shown.isEmpty());

    // The document search as a picker: the row the user opens is the answer.
    OnDialog<VDlgSearchParent>(seen, [](VDlgSearchParent *dialog) { dialog->reject(); });
    EXPECT_EQ(Run("OpenDocumentSearchDlg()"), QStringLiteral("Error.Диалог поиска документов был закрыт пользователем."));
    EXPECT_TRUE(seen);
    OnDialog<VDlgSearchParent>(seen, [](VDlgSearchParent *dialog) {
        auto *search = FindControlAs<QAbstractButton>(dialog, VDlgSearchParent::SearchButton);
        ASSERT_NE(search, nullptr);
        QTest::mouseClick(search, Qt::LeftButton);
        if (dialog->ResultsList()->GetItemCount() != 1) {
            ADD_FAILURE() << "rows found: " << dialog->ResultsList()->GetItemCount();
            dialog->reject();
            return;
        }
        dialog->ResultsList()->setFocus();
        QTest::keyClick(dialog->ResultsList(), Qt::Key_Return);
    });
    EXPECT_EQ(Run("OpenDocumentSearchDlg(Смета-кварц уникальная)"), QStringLiteral("Ok.%1").arg(letter));
    EXPECT_TRUE(seen);

    // The about box, shown until the user closes it; its text on one line.
    OnDialog<VDlgAbout>(seen, [](VDlgAbout *dialog) { dialog->reject(); });
    EXPECT_EQ(Run("About()"), QStringLiteral("Ok. Клиент Tessivo 2.57 (15 октября 2004г.)"));
    EXPECT_TRUE(seen);

    // A caller's message: plain text, captioned as another program's.
    const QString words = QStringLiteral("Внимание: {b}не разметка{n} <i>тоже</i>");
    EXPECT_EQ(Run(QStringLiteral("Message(%1)").arg(words)), QStringLiteral("Ok."));
    ASSERT_GE(m_answers.Count(), 1);
    EXPECT_EQ(m_answers.Questions().last().text, EscapeMarkup(words));
    EXPECT_EQ(m_answers.Questions().last().caption, QStringLiteral("Сообщение от другой программы"));
}

TEST_F(OpenInterfaceE2E, IntegrationVerbsWorkOnADocumentByThePathOfItsLocalFile)
{
    const int32_t folder = NewFolder(m_root, QStringLiteral("Правка"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Письмо"), "первая редакция");
    const QString path = Fetch(hDoc);
    ASSERT_FALSE(path.isEmpty());
    const auto verb = [](const char *name, const QString &argument) {
        return Run(QString::fromUtf8(name) + u'(' + argument + u')');
    };

    EXPECT_EQ(verb("Document_GetState", path), QStringLiteral("Free"));
    EXPECT_EQ(verb("document_getstate", path), QStringLiteral("Error.Неизвестная команда (document_getstate)"));
    EXPECT_EQ(verb("Document_GetLatestVersion", path), path);
    // A name that only begins like a verb is looked up, then unknown.
    EXPECT_EQ(verb("Document_Print", path), QStringLiteral("Error.Неизвестная команда (Document_Print)"));
    EXPECT_EQ(m_answers.Count(), 0) << m_answers.LastText().toStdString();

    // Files the cache does not hold: told, empty answer. Letter case and the
    // relative form are other names here.
    const QString relative = QDir::current().relativeFilePath(path);
    for (const QString &other : {path.toUpper(), relative, m_files.filePath(QStringLiteral("нет.txt"))}) {
        const int before = m_answers.Count();
        EXPECT_EQ(verb("Document_GetState", other), QString()) << other.toStdString();
        EXPECT_EQ(verb("Document_Print", other), QString());
        ASSERT_EQ(m_answers.Count(), before + 2);
        EXPECT_EQ(m_answers.LastText(), QStringLiteral("Документ \"%1\" отсутствует в архиве!").arg(EscapeMarkup(other)));
    }

    // Held by me, then returned by the verb; held by another user.
    VTakeRecord take;
    take.SetDocument(VURL().MakeDocument(hDoc, 0));
    VRequestStatus status;
    ASSERT_TRUE(Session().TakeDocument(take, status)) << status.GetText().toStdString();
    EXPECT_EQ(verb("Document_GetState", path), QStringLiteral("Checked by me"));
    EXPECT_EQ(verb("Document_UnCheck", path), path);
    EXPECT_EQ(verb("Document_GetState", path), QStringLiteral("Free"));
    auto other = m_server.Login({"tcp", false, false}, QStringLiteral("ivanov"));
    ASSERT_TRUE(other->status.Succeeded());
    if (other->session->TakeDocument(take, status))
        EXPECT_EQ(verb("Document_GetState", path), QStringLiteral("Checked by other"));
    else
        ADD_FAILURE() << "another user could not take the document: " << status.GetText().toStdString();

    // Writing back a document another user holds: the operation says why
    // not, the answer is still the path.
    int before = m_answers.Count();
    EXPECT_EQ(verb("Document_UpdateToServer", path), path);
    EXPECT_GT(m_answers.Count(), before);

    // The card: shown modally, the answer after it was closed.
    bool card = false;
    OnDialog<QDialog>(card, [](QDialog *sheet) { sheet->reject(); });
    EXPECT_EQ(verb("Document_ShowCard", path), path);
    EXPECT_TRUE(card);

    // The version choice cancelled: empty answer, nothing shown; the verb
    // runs as a command but not quietly, so the operations ask their questions.
    bool seen = false;
    int quiet = -1, external = -1;
    OnDialog<VDlgSelectVersion>(seen, [&](VDlgSelectVersion *dialog) {
        quiet = VClientContext::Quiet();
        external = VClientContext::ExternalCommand();
        dialog->reject();
    });
    before = m_answers.Count();
    EXPECT_EQ(verb("Document_CompareVersions", path), QString());
    EXPECT_TRUE(seen);
    EXPECT_EQ(m_answers.Count(), before);
    EXPECT_EQ(quiet, 0);
    EXPECT_EQ(external, 1);
    // Chosen: the local path of that version's file.
    OnDialog<VDlgSelectVersion>(seen, [](VDlgSelectVersion *dialog) {
        if (auto *ok = FindControlAs<QAbstractButton>(dialog, VDlgSelectVersion::kOkId))
            QTest::mouseClick(ok, Qt::LeftButton);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the version dialog stayed open";
            dialog->reject();
        }
    });
    const QString version = verb("Document_CompareVersions", path);
    EXPECT_TRUE(seen);
    QFile versionFile(version);
    ASSERT_TRUE(versionFile.open(QIODevice::ReadOnly)) << version.toStdString();
    EXPECT_EQ(versionFile.readAll(), QByteArray("первая редакция"));

    // A cached file is not added twice; a new one goes to the personal
    // folder and is taken by the user.
    EXPECT_EQ(verb("NewDocument_AddToServer", path), QString());
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Документ \"%1\" уже добавлен в архив !").arg(EscapeMarkup(path)));
    const QString fresh = m_files.filePath(QStringLiteral("заявка.txt"));
    ASSERT_TRUE(TestEnv::WriteFile(fresh, "новая заявка"));
    EXPECT_EQ(verb("NewDocument_AddToServer", fresh), fresh);
    VDocumentRecordArray personal;
    ASSERT_TRUE(Session().GetFolderDocuments(m_personal, 0, personal, status)) << status.GetText().toStdString();
    const auto added = std::find_if(personal.cbegin(), personal.cend(),
                                    [](const VDocumentRecord &record) { return record.GetName() == QStringLiteral("Заявка"); });
    ASSERT_NE(added, personal.cend());
    EXPECT_EQ(Record(added->GetHDoc()).GetHolderId(), m_client->userId);
    EXPECT_EQ(DocumentContent(Session(), added->GetHDoc()), QByteArray("новая заявка"));

    // The file is the new document's working copy, known to the other verbs.
    EXPECT_EQ(verb("Document_GetState", fresh), QStringLiteral("Checked by me"));
    // The same file again: it is in the archive already, nothing is created.
    const int before2 = m_answers.Count();
    EXPECT_EQ(verb("NewDocument_AddToServer", fresh), QString());
    EXPECT_EQ(m_answers.Count(), before2 + 1);
    EXPECT_EQ(m_answers.LastText(), QStringLiteral("Документ \"%1\" уже добавлен в архив !").arg(EscapeMarkup(fresh)));
    ASSERT_TRUE(Session().GetFolderDocuments(m_personal, 0, personal, status)) << status.GetText().toStdString();
    EXPECT_EQ(std::count_if(personal.cbegin(), personal.cend(),
                            [](const VDocumentRecord &record) { return record.GetName() == QStringLiteral("Заявка"); }),
              1);
}
