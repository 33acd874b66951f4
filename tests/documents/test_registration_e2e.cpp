/*
 * Runs the registration, card, rename and new-document dialogs as a user would, against a test
 * server reached through the fixture's session. A test usually prepares a folder and a document,
 * opens a dialog, types and clicks by control id, and then reads the record back from the server
 * to see what was really stored. Message boxes are caught by a ScriptedAnswerer, whose count and
 * last text show which question or refusal came up. Rights editing and document storing go through
 * a global table of services, which single tests replace and the fixture restores.
 */
#include "docsfixture.h"
#include "qstringprinter.h"
#include "uitestsupport.h"
#include "vcontrolid.h"
#include "vdoccreator.h"
#include "testenv.h"
#include "vclientsettings.h"
#include "vcodepages.h"
#include "vcreationdialogsui.h"
#include "vdlgregister.h"
#include "vdlgrenamedoc.h"
#include "vsheethelpers.h"
#include "vinifile.h"
#include "vurl.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

namespace {

constexpr int kWait = 20000;

// Looks up a control and records a test failure when there is none. EXPECT is used because the
// ASSERT macros work only in functions returning void; the null pointer therefore goes back to the
// caller, and a test that dereferences it relies on the id being right.
template <class T>
T *Control(QWidget *dialog, int id)
{
    T *control = FindControlAs<T>(dialog, id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

// Sends a real mouse press and release instead of calling the button's click(), so the event
// passes through Qt's normal handling and can carry modifiers. The Shift variant of the number
// button depends on that.
void Click(QWidget *dialog, int id, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (auto *button = Control<QAbstractButton>(dialog, id))
        QTest::mouseClick(button, Qt::LeftButton, modifiers);
}

// Reads combos and line edits alike, since the dialogs use both for text. A control of another
// type, or none at all, reads as empty text, so an expected empty string does not prove that the
// control exists.
QString Text(QWidget *dialog, int id)
{
    QWidget *field = FindControl(dialog, id);
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return combo->currentText();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->text();
    return QString();
}

class RegistrationE2E : public DocsE2E
{
protected:
    static void SetUpTestSuite() { UiTest::App(); }
    void SetUp() override
    {
        DocsE2E::SetUp();
        // Keeps a copy of the whole service table before the test body can replace entries in it.
        m_services = VRegistrationServices::Instance();
    }
    void TearDown() override
    {
        // Put back while the base fixture is still up. Without this, a replaced callback, such as
        // the one that makes storing fail, would stay in force for later tests in the same
        // process.
        VRegistrationServices::Instance() = m_services;
        DocsE2E::TearDown();
    }
    VRegistrationServices m_services;
};

// Covers the full path of a new internal document: the creator opens the dialog, rights are chosen
// before the document exists, OK creates the card and stores the file, and the chosen rights must
// then be found on the new document.
TEST_F(RegistrationE2E, InternalDocumentFromAFileIsCreatedStoredAndGetsItsRights)
{
    const int32_t folder = NewFolder(QStringLiteral("Внутренние"));
    const QString path = WriteFile(QStringLiteral("отчёт.txt"), "Отчёт за год");
    int32_t ivanov = 0;
    VRequestStatus status;
    ASSERT_TRUE(Session().FindUserByName(QStringLiteral("ivanov"), ivanov, status));
    // Takes the place of the rights dialog: it grants one right to ivanov and returns true, as if
    // the user had confirmed. The id is captured by value, so the callback does not refer to the
    // test's local variable.
    VRegistrationServices::Instance().editRights = [ivanov](QWidget *, const QString &caption, const VURL &, bool isDocument,
                                                           VAccessRights &rights) {
        EXPECT_EQ(caption, QStringLiteral("Права на документ: Отчёт"));
        EXPECT_FALSE(isDocument);
        *rights.GetRightArray(VAccessRights::RONV) = {VRightEntry(ivanov, VRightEntry::Granted)};
        return true;
    };

    // Declared before the creator, which receives its address, so that it is destroyed after it.
    VCreationDialogsUi dialogs;
    VDocCreator creator(&dialogs);
    VDocumentRecord record;
    // Category 3 stands for an internal document; the title checked in the dialog below confirms
    // which form it leads to.
    record.SetCategory(3);
    VDocCreateParams options;
    ScriptedAnswerer answerer;
    // Has to be arranged before NewDocument, because that call does not return until the modal
    // dialog has closed. The callback fills in the form from inside the dialog's event loop.
    UiTest::WhenModal(
        [](QWidget *dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Регистрация внутреннего документа"));
            dialog->grab().save(UiTest::ScreenshotPath(QStringLiteral("register_internal.png")));
            EXPECT_EQ(UiTest::ClippedTexts(dialog), QStringList());
            // The name is derived from the file "отчёт.txt": the extension is dropped and the
            // first letter becomes a capital.
            EXPECT_EQ(Text(dialog, VDlgRegisterBase::kNameId), QStringLiteral("Отчёт"));
            EXPECT_FALSE(FindControl(dialog, 3013)->isEnabled()); // the given file is fixed
            UiTest::TypeInto(dialog, VDlgRegisterBase::kCommentId, QStringLiteral("годовой"));
            // The rights have to be edited before OK, since button 1 ends the dialog.
            Click(dialog, VDlgRegisterBase::kAccessId);
            Click(dialog, 1);
        },
        kWait);
    ASSERT_EQ(creator.NewDocument(path, folder, record, options, 1), 1);
    // The settings ask to open a new document for editing; the user says No.
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Открыть документ {b}\"Отчёт\"{n} для редактирования?"));

    const VDocumentRecordArray documents = Documents(folder);
    // Stops the test here if the count is wrong, because the lines below index the first element.
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].GetName(), QStringLiteral("Отчёт"));
    EXPECT_EQ(documents[0].GetShortComment(), QStringLiteral("годовой"));
    EXPECT_EQ(documents[0].GetExtension(), QStringLiteral(".txt"));
    EXPECT_EQ(Content(documents[0].GetHDoc()), "Отчёт за год");

    // Rights are not read from the document directly: its address leads to a security class id,
    // and that class holds the right arrays.
    VURL object;
    object.MakeDocumentInFolder(folder, documents[0].GetHDoc(), 0);
    int32_t classId = 0;
    ASSERT_TRUE(Session().GetObjectSecurityClass(object, classId, status)) << status.GetText().toStdString();
    VAccessRights rights;
    ASSERT_TRUE(Session().GetAccessRights(classId, rights, status)) << status.GetText().toStdString();
    EXPECT_TRUE(rights.GetRightArray(VAccessRights::RONV)->contains(VRightEntry(ivanov, VRightEntry::Granted)));
}

// OK remembers what the user gave in the histories of Client.ini: the
// next registration offers the file and the kind of document again.
TEST_F(RegistrationE2E, OkPutsTheFileAndTheOtherTextsIntoTheirHistories)
{
    // Points the client settings at an ini file in a test directory, so the histories start
    // without entries from other runs. It must be set before the dialog opens.
    const QString ini = TestEnv::MakeDir(QStringLiteral("histories")) + QStringLiteral("/Client.ini");
    m_globals.Settings().m_clientIniPath = ini;
    const int32_t folder = NewFolder(QStringLiteral("Истории"));
    const QString path = WriteFile(QStringLiteral("план.txt"), "План работ");
    VCreationDialogsUi dialogs;
    VDocCreator creator(&dialogs);
    VDocumentRecord record;
    record.SetCategory(3);
    VDocCreateParams options;
    ScriptedAnswerer answerer;
    UiTest::WhenModal(
        [](QWidget *dialog) {
            // Only the kind is typed; the file comes from the path given to NewDocument, yet it
            // has to enter its history as well.
            UiTest::TypeInto(dialog, VDlgRegisterBase::kDocKindId, QStringLiteral("Справка"));
            Click(dialog, 1);
        },
        kWait);
    ASSERT_EQ(creator.NewDocument(path, folder, record, options, 1), 1);
    ASSERT_EQ(Documents(folder).size(), 1);
    // In a history that starts empty, the value just used is found under the key Str0.
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("ListFilename"), QStringLiteral("Str0")), path);
    EXPECT_EQ(VProfile::GetString(ini, QStringLiteral("ListDocType"), QStringLiteral("Str0")),
              QStringLiteral("Справка"));
}

// Runs the internal dialog through inputs it must refuse. Each case expects one message, the
// dialog still open, and the focus on the field to be corrected; at the end the folder must still
// be empty.
TEST_F(RegistrationE2E, InternalDialogChecksItsSourceAndName)
{
    const int32_t folder = NewFolder(QStringLiteral("Проверки"));
    struct Case
    {
        int radio;
        QString file;
        QString name;
        QString message;
        // The id of the control that must hold the focus after the refusal; for the file and name
        // cases it is the text field, for the template case it is control 3073.
        int focus;
    };
    // The second and third cases separate an empty file field from a path that does not exist,
    // which get different messages. The last case uses blanks only, so it also shows that the name
    // is judged without its surrounding blanks.
    const Case cases[] = {
        {3014, QString(), QStringLiteral("Имя"), QStringLiteral("Необходимо выбрать шаблон документа."), 3073},
        {3013, QString(), QStringLiteral("Имя"), QStringLiteral("Необходимо указать файл."), 3186},
        {3013, QStringLiteral("/нет/такого.txt"), QStringLiteral("Имя"), QStringLiteral("Файл {b}/нет/такого.txt{n} отсутствует."), 3186},
        {3015, QString(), QStringLiteral("   "), QStringLiteral("Название документа не должно быть пустым"), 3269},
    };
    for (const Case &c : cases) {
        VDocumentRecord record;
        record.SetHFolder(folder);
        int source = -1;
        QString path;
        VCardResult result;
        VDlgRegisterInternal dialog(record, &source, path, result, VRegMode::New);
        // A new answerer for each case starts the count at zero, so exactly one box can be
        // demanded below.
        ScriptedAnswerer answerer;
        dialog.show();
        QTest::mouseClick(Control<QAbstractButton>(&dialog, c.radio), Qt::LeftButton);
        if (!c.file.isEmpty())
            UiTest::TypeInto(&dialog, 3186, c.file);
        Control<QLineEdit>(&dialog, VDlgRegisterBase::kNameId)->setText(c.name);
        Click(&dialog, 1);
        ASSERT_EQ(answerer.Count(), 1) << c.message.toStdString();
        // Only the beginning is compared, so the message may continue with further text.
        EXPECT_TRUE(answerer.LastText().startsWith(c.message)) << answerer.LastText().toStdString();
        EXPECT_TRUE(dialog.isVisible());
        QWidget *focus = dialog.focusWidget();
        QWidget *expected = FindControl(&dialog, c.focus);
        // An editable combo gives the focus to the line edit inside it, so a focused descendant of
        // the expected control counts too.
        EXPECT_TRUE(focus == expected || (focus && expected && expected->isAncestorOf(focus)))
            << "focus for " << c.message.toStdString();
        // The dialog writes the chosen source through the pointer even though OK was refused. The
        // radio buttons are numbered in order: 3014 - 3013 gives 1.
        EXPECT_EQ(source, c.radio - 3013);
        dialog.reject();
    }
    EXPECT_TRUE(Documents(folder).isEmpty());
}

// Follows one outgoing dialog through its life: a number is proposed, checked, stored with the
// card by Next, replaced by a new one for the following card, and checked again once it is taken.
// The steps share one dialog and one answerer, so their order matters.
TEST_F(RegistrationE2E, OutgoingNumbersAreProposedCheckedAndNextResetsTheCard)
{
    const int32_t folder = NewFolder(QStringLiteral("Исходящие тест"));
    const QString path = WriteFile(QStringLiteral("ответ.txt"), "Ответ");
    VDocumentRecord record;
    record.SetHFolder(folder);
    int source = -1;
    QString given = path;
    VCardResult result;
    VDlgRegisterOutgoing dialog(record, &source, given, result, VRegMode::NewOutgoing);
    ScriptedAnswerer answerer;
    dialog.show();
    // Pending events are handled first, so that the proposed number and the layout are read in
    // their settled state.
    QApplication::processEvents();
    const QString first = Text(&dialog, VDlgRegisterOutgoing::kRegNoId);
    ASSERT_FALSE(first.isEmpty());
    dialog.grab().save(UiTest::ScreenshotPath(QStringLiteral("register_outgoing.png")));
    // Both dates are shown whole, each inside the dialog and clear of the
    // number button before it.
    EXPECT_EQ(UiTest::ClippedTexts(&dialog), QStringList());
    for (const auto &[dateId, buttonId] : {std::pair{VDlgRegisterOutgoing::kDateId, VDlgRegisterOutgoing::kRegNoButtonId},
                                           std::pair{VDlgRegisterOutgoing::kAnswerDateId, VDlgRegisterOutgoing::kAnswerNoButtonId}}) {
        const QRect date = FindControl(&dialog, dateId)->geometry();
        // The date must start more than 20 pixels to the right of the button's edge. The two
        // rectangles are compared directly, which relies on both controls having the same parent.
        EXPECT_LT(FindControl(&dialog, buttonId)->geometry().right() + 20, date.left()) << dateId;
        EXPECT_LE(date.right(), dialog.width()) << dateId;
    }
    EXPECT_EQ(Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kPagesId)->text().toInt(), 1);

    // A number nobody has: the server answers 427.
    Click(&dialog, VDlgRegisterOutgoing::kRegNoButtonId);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Регистрационный номер {b}%1{n} уникален, его можно использовать.").arg(first));
    // The mask keeps only the icon bits of the box style; the bits for the buttons do not affect
    // the comparison.
    EXPECT_EQ(answerer.Questions().last().style & 0xF0, VMB::IconExclamation);

    // The checks of the card come before the server is asked.
    Click(&dialog, VDlgRegisterOutgoing::kNextId);
    ASSERT_EQ(answerer.Count(), 2);
    // The card reports one missing field at a time: first the kind, and only when that is filled
    // the correspondent. Each refusal leaves the dialog open for the next attempt.
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Укажите тип документа (письмо,факс,пр.)."));
    UiTest::TypeInto(&dialog, VDlgRegisterBase::kDocKindId, QStringLiteral("Письмо"));
    Click(&dialog, VDlgRegisterOutgoing::kNextId);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Укажите корреспондента."));
    UiTest::TypeInto(&dialog, VDlgRegisterOutgoing::kCorrespondentId, QStringLiteral("ООО «Север»"));
    UiTest::TypeInto(&dialog, VDlgRegisterBase::kCommentId, QStringLiteral("о поставке"));
    Control<QCheckBox>(&dialog, VDlgRegisterOutgoing::kAnswerReceivedId)->click();
    UiTest::TypeInto(&dialog, VDlgRegisterOutgoing::kAnswerNoId, QStringLiteral("77"));
    Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kPagesId)->setText(QStringLiteral("4"));
    // The count is remembered because the answerer already holds the earlier boxes; an unchanged
    // count after Next means that the card was stored without a question.
    const int asked = answerer.Count();
    Click(&dialog, VDlgRegisterOutgoing::kNextId);
    EXPECT_EQ(answerer.Count(), asked) << answerer.LastText().toStdString();
    EXPECT_EQ(dialog.StoredCount(), 1);

    const VDocumentRecordArray documents = Documents(folder);
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].GetCategory(), 2);
    EXPECT_EQ(documents[0].GetName(), QStringLiteral("Ответ"));
    // The number proposed when the dialog opened is the one stored, although it was checked in
    // between.
    EXPECT_EQ(documents[0].GetRegNo(), first);
    EXPECT_EQ(documents[0].GetCorrespondent(), QStringLiteral("ООО «Север»"));
    EXPECT_EQ(documents[0].GetReplyRegNo(), QStringLiteral("77"));
    EXPECT_EQ(documents[0].GetPages(), 4);
    EXPECT_EQ(Content(documents[0].GetHDoc()), "Ответ");

    // The next card starts empty with a new number.
    for (const int id : {int(VDlgRegisterBase::kNameId), int(VDlgRegisterBase::kCommentId), int(VDlgRegisterBase::kDocKindId),
                         int(VDlgRegisterOutgoing::kCorrespondentId), int(VDlgRegisterOutgoing::kAnswerNoId), 3186})
        EXPECT_TRUE(Text(&dialog, id).isEmpty()) << id;
    // The page count does not become empty like the texts but returns to its starting value 1,
    // after 4 had been typed for the stored card.
    EXPECT_EQ(Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kPagesId)->text().toInt(), 1);
    EXPECT_FALSE(Control<QCheckBox>(&dialog, VDlgRegisterOutgoing::kAnswerReceivedId)->isChecked());
    const QString second = Text(&dialog, VDlgRegisterOutgoing::kRegNoId);
    EXPECT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);

    // The first number is taken now: the server answers 0.
    Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kRegNoId)->setText(first);
    Click(&dialog, VDlgRegisterOutgoing::kRegNoButtonId);
    // The message begins with the number and the refusal; what follows is left open here.
    EXPECT_TRUE(answerer.LastText().startsWith(QStringLiteral("Регистрационный номер {b}%1 не уникален{n}!").arg(first)))
        << answerer.LastText().toStdString();
    // With Shift the server's proposal replaces it without a question.
    const int before = answerer.Count();
    Click(&dialog, VDlgRegisterOutgoing::kRegNoButtonId, Qt::ShiftModifier);
    // The check before this ended in a box; the same button with Shift must leave the count as it
    // was and change only the field.
    EXPECT_EQ(answerer.Count(), before);
    // Every proposal reserves its number: the next one is fresh.
    const QString third = Text(&dialog, VDlgRegisterOutgoing::kRegNoId);
    EXPECT_FALSE(third.isEmpty());
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    dialog.reject();
    // Checking numbers, taking proposals and rejecting the second card have added no document to
    // the one stored by Next.
    EXPECT_EQ(Documents(folder).size(), 1);
}

// When the file cannot be stored, OK must leave nothing behind: no card in the folder, no document
// reported as created, and the dialog still open.
TEST_F(RegistrationE2E, OutgoingUploadFailureDeletesTheCardAgain)
{
    const int32_t folder = NewFolder(QStringLiteral("Исходящие сбой"));
    const QString path = WriteFile(QStringLiteral("исчезнет.txt"), "x");
    // Reports failure with 0 without storing anything. The fixture puts the real service back
    // afterwards.
    VRegistrationServices::Instance().storeNewDocument = [](VDocumentRecord &, const QString &, const VDocCreateParams &) {
        return 0;
    };
    VDocumentRecord record;
    record.SetHFolder(folder);
    int source = -1;
    QString given = path;
    VCardResult result;
    VDlgRegisterOutgoing dialog(record, &source, given, result, VRegMode::NewOutgoing);
    ScriptedAnswerer answerer;
    dialog.show();
    QApplication::processEvents();
    // Kind and correspondent are filled because the dialog refuses a card without them, and the
    // failing store step would then not be what is tested.
    UiTest::TypeInto(&dialog, VDlgRegisterBase::kDocKindId, QStringLiteral("Факс"));
    UiTest::TypeInto(&dialog, VDlgRegisterOutgoing::kCorrespondentId, QStringLiteral("Министерство"));
    Click(&dialog, 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Documents(folder).isEmpty());
    EXPECT_FALSE(dialog.DocumentCreated());
    dialog.reject();
}

// Copy mode takes the record of an existing document and turns it into a new one on OK, content
// included, while the original stays in the folder.
TEST_F(RegistrationE2E, CopyModeMakesANewDocumentFromTheOldOne)
{
    const int32_t folder = NewFolder(QStringLiteral("Копии"));
    const int32_t original = NewDocument(folder, QStringLiteral("Договор"), "условия");
    VDocumentRecord record;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetDocument(original, 0, record, status));
    int source = -1;
    QString path;
    VCardResult result;
    VDlgRegisterInternal dialog(record, &source, path, result, VRegMode::Copy);
    ScriptedAnswerer answerer;
    dialog.show();
    // The proposal puts "новый " before the old name and a blank after it; the test replaces it
    // with a name of its own.
    EXPECT_EQ(Text(&dialog, VDlgRegisterBase::kNameId), QStringLiteral("новый Договор "));
    Control<QLineEdit>(&dialog, VDlgRegisterBase::kNameId)->setText(QStringLiteral("Договор-копия"));
    Click(&dialog, 1);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The dialog holds the record by reference and overwrites it, so after OK it carries the
    // handle of the copy and no longer that of the original.
    EXPECT_NE(record.GetHDoc(), original);
    // No file path was given, so the content can only have come from the original document.
    EXPECT_EQ(Content(record.GetHDoc()), "условия");
    EXPECT_EQ(Documents(folder).size(), 2);
}

// Card mode edits the existing document in place: after OK the folder still holds one document,
// under the same handle, with the new comment.
TEST_F(RegistrationE2E, CardModeChangesTheDocumentWithoutMakingAnother)
{
    const int32_t folder = NewFolder(QStringLiteral("Карточки"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Протокол"), "текст");
    VDocumentRecord record;
    VRequestStatus status;
    ASSERT_TRUE(Session().GetDocument(hDoc, 0, record, status));
    int source = -1;
    QString path;
    VCardResult result;
    VDlgRegisterInternal dialog(record, &source, path, result, VRegMode::Card);
    ScriptedAnswerer answerer;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Карточка: \"Протокол\""));
    // The file field shows the document's name with its extension instead of a path on disk.
    EXPECT_EQ(Text(&dialog, 3186), QStringLiteral("Протокол.txt"));
    // The buttons for taking and deleting are hidden in this state of the card.
    EXPECT_FALSE(FindControl(&dialog, VDlgRegisterBase::kTakeId)->isVisible());
    EXPECT_FALSE(FindControl(&dialog, VDlgRegisterBase::kDeleteId)->isVisible());
    Control<QLineEdit>(&dialog, VDlgRegisterBase::kCommentId)->setText(QStringLiteral("утверждён"));
    Click(&dialog, 1);
    EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const VDocumentRecordArray documents = Documents(folder);
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].GetShortComment(), QStringLiteral("утверждён"));
    EXPECT_EQ(record.GetHDoc(), hDoc);
}

// What the card dialogs show of a record, field by field, as the user reads
// them: the same texts after the card was stored and opened again.
QStringList CardFields(QWidget *dialog, const QList<int> &ids)
{
    // Builds entries of the form id=text, so that a failed list comparison names the control that
    // differs. Dates are written as ISO dates, times to the minute and boxes as "да" or "нет";
    // other controls are read through Text.
    QStringList fields;
    for (const int id : ids) {
        QWidget *field = FindControl(dialog, id);
        QString text;
        if (auto *date = qobject_cast<QDateEdit *>(field))
            text = date->date().toString(Qt::ISODate);
        else if (auto *time = qobject_cast<QTimeEdit *>(field))
            text = time->time().toString(QStringLiteral("HH:mm"));
        else if (auto *box = qobject_cast<QCheckBox *>(field))
            text = box->isChecked() ? QStringLiteral("да") : QStringLiteral("нет");
        else
            text = Text(dialog, id);
        fields.append(QStringLiteral("%1=%2").arg(id).arg(text));
    }
    return fields;
}

void SetDateTime(QWidget *dialog, int dateId, int timeId, QDate date, QTime time)
{
    Control<QDateEdit>(dialog, dateId)->setDate(date);
    Control<QTimeEdit>(dialog, timeId)->setTime(time);
}

void SetWorkingFolder(QWidget *dialog, const QString &folder)
{
    // The box has to be on before a folder counts, and it is clicked only when clear, since a
    // second click would switch it off again. A mouse click is used because setChecked() does not
    // emit clicked().
    auto *box = Control<QCheckBox>(dialog, 3609);
    if (!box->isChecked())
        QTest::mouseClick(box, Qt::LeftButton);
    Control<QComboBox>(dialog, 3194)->setEditText(folder);
}

// "Карточка..." of an internal document stores every field of the card, and
// the card opened again shows them; nothing else is created.
TEST_F(RegistrationE2E, InternalCardStoresEveryFieldAndShowsThemWhenOpenedAgain)
{
    const int32_t folder = NewFolder(QStringLiteral("Карточки внутренних"));
    const int32_t withFile = NewDocument(folder, QStringLiteral("Протокол"), "текст");
    const int32_t cardOnly = NewCard(folder, QStringLiteral("Опись"));
    // The same list is read before OK and after reopening, so a field added to the card is
    // compared only if its id is added here.
    const QList<int> fields = {VDlgRegisterBase::kNameId, VDlgRegisterBase::kCommentId, VDlgRegisterBase::kDocKindId,
                               VDlgRegisterInternal::kDateId, VDlgRegisterInternal::kTimeId,
                               VDlgRegisterBase::kEncodingId, 3609, 3194, 3190, VDlgRegisterBase::kImportantId,
                               VDlgRegisterBase::kNoVersionsId};
    struct Case
    {
        // The handle of the document whose card is opened; it must still be the record's handle
        // after OK.
        int32_t hDoc;
        QString name;
        QString storage; // typed only where the row is shown: a card without a file
        QString workingDir;
    };
    // The two cases complement each other: the document with a file gets a working folder and no
    // storage place, the card without a file gets the reverse. The empty ones must also come back
    // empty.
    const Case cases[] = {
        {withFile, QStringLiteral("Протокол совещания"), QString(), QStringLiteral("/srv/работа/протоколы")},
        {cardOnly, QStringLiteral("Опись дел"), QStringLiteral("Шкаф 3, полка 2"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        VDocumentRecord record = Record(c.hDoc);
        int source = -1;
        QString path;
        VCardResult result;
        QStringList typed;
        {
            VDlgRegisterInternal dialog(record, &source, path, result, VRegMode::Card);
            ScriptedAnswerer answerer;
            dialog.show();
            Control<QLineEdit>(&dialog, VDlgRegisterBase::kNameId)->setText(c.name);
            Control<QLineEdit>(&dialog, VDlgRegisterBase::kCommentId)->setText(QStringLiteral("утверждён"));
            Control<QComboBox>(&dialog, VDlgRegisterBase::kDocKindId)->setEditText(QStringLiteral("Справка"));
            SetDateTime(&dialog, VDlgRegisterInternal::kDateId, VDlgRegisterInternal::kTimeId, QDate(2024, 3, 5),
                        QTime(14, 30));
            // The list index is also the argument of GetCodePageCharsetName in the check below,
            // which ties the order of the combo to that function.
            Control<QComboBox>(&dialog, VDlgRegisterBase::kEncodingId)->setCurrentIndex(2);
            if (!c.workingDir.isEmpty())
                SetWorkingFolder(&dialog, c.workingDir);
            if (!c.storage.isEmpty())
                Control<QComboBox>(&dialog, 3190)->setEditText(c.storage);
            Control<QCheckBox>(&dialog, VDlgRegisterBase::kImportantId)->setChecked(true);
            Control<QCheckBox>(&dialog, VDlgRegisterBase::kNoVersionsId)->setChecked(true);
            // Taken before OK, as the dialog shows the values at the moment the user confirms
            // them.
            typed = CardFields(&dialog, fields);
            Click(&dialog, 1);
            EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
        // Read afresh from the server; the local record was edited by the dialog and would prove
        // nothing about storing.
        const VDocumentRecord stored = Record(c.hDoc);
        EXPECT_EQ(stored.GetName(), c.name);
        EXPECT_EQ(stored.GetShortComment(), QStringLiteral("утверждён"));
        EXPECT_EQ(stored.GetDocKind(), QStringLiteral("Справка"));
        // The pickers work in local time, so the stored server time is converted back before it is
        // compared.
        EXPECT_EQ(stored.GetCreated().GetLocalTime(), QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
        EXPECT_EQ(stored.GetEncoding(), GetCodePageCharsetName(2));
        EXPECT_EQ(stored.GetWorkingDir(), c.workingDir);
        EXPECT_EQ(stored.GetStoragePlace(), c.storage);
        EXPECT_TRUE(stored.IsImportant());
        EXPECT_TRUE(stored.KeepsNoVersions());
        EXPECT_EQ(record.GetHDoc(), c.hDoc);

        // The dialog needs a record it may change, while the one read from the server stays
        // constant for the checks.
        VDocumentRecord again = stored;
        VDlgRegisterInternal reopened(again, &source, path, result, VRegMode::Card);
        reopened.show();
        EXPECT_EQ(CardFields(&reopened, fields), typed);
        reopened.reject();
    }
    // One document with a file and one card were made, so two is the number before and after the
    // edits.
    EXPECT_EQ(Documents(folder).size(), 2);
}

// The outgoing card the same way: numbers, correspondent, copies, pages,
// the answer and its date all come back as they were typed.
TEST_F(RegistrationE2E, OutgoingCardStoresEveryFieldAndShowsThemWhenOpenedAgain)
{
    const int32_t folder = NewFolder(QStringLiteral("Карточки исходящих"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Письмо"), "текст");
    const QList<int> fields = {VDlgRegisterOutgoing::kRegNoId,      VDlgRegisterOutgoing::kDateId,
                               VDlgRegisterOutgoing::kTimeId,       VDlgRegisterBase::kNameId,
                               VDlgRegisterBase::kCommentId,        VDlgRegisterBase::kDocKindId,
                               VDlgRegisterOutgoing::kCorrespondentId, VDlgRegisterOutgoing::kSentToId,
                               VDlgRegisterOutgoing::kPagesId,      VDlgRegisterOutgoing::kCopiesId,
                               VDlgRegisterOutgoing::kReplyToId,    VDlgRegisterOutgoing::kAnswerNoId,
                               VDlgRegisterOutgoing::kAnswerDateId, VDlgRegisterOutgoing::kAnswerTimeId,
                               VDlgRegisterBase::kEncodingId,       3609,
                               3194,                                VDlgRegisterBase::kImportantId,
                               VDlgRegisterOutgoing::kAnswerReceivedId};
    // A local copy of the record, which the dialog edits in place; the checks further down fetch
    // their own copy from the server instead.
    VDocumentRecord record = Record(hDoc);
    int source = -1;
    QString path;
    VCardResult result;
    QStringList typed;
    {
        VDlgRegisterOutgoing dialog(record, &source, path, result, VRegMode::Card);
        ScriptedAnswerer answerer;
        dialog.show();
        QApplication::processEvents();
        Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kRegNoId)->setText(QStringLiteral("Исх-17/3"));
        // The minute 5 is below ten, so the value also passes through the two-digit form "09:05"
        // that CardFields writes.
        SetDateTime(&dialog, VDlgRegisterOutgoing::kDateId, VDlgRegisterOutgoing::kTimeId, QDate(2025, 2, 11),
                    QTime(9, 5));
        Control<QLineEdit>(&dialog, VDlgRegisterBase::kNameId)->setText(QStringLiteral("Письмо о поставке"));
        Control<QLineEdit>(&dialog, VDlgRegisterBase::kCommentId)->setText(QStringLiteral("срочно"));
        Control<QComboBox>(&dialog, VDlgRegisterBase::kDocKindId)->setEditText(QStringLiteral("Письмо"));
        Control<QComboBox>(&dialog, VDlgRegisterOutgoing::kCorrespondentId)->setEditText(QStringLiteral("ООО «Север»"));
        Control<QComboBox>(&dialog, VDlgRegisterOutgoing::kSentToId)->setEditText(QStringLiteral("Иванов, Петрова"));
        Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kPagesId)->setText(QStringLiteral("12"));
        Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kCopiesId)->setText(QStringLiteral("3"));
        Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kReplyToId)->setText(QStringLiteral("Вх-5"));
        // The box is ticked before the answer's number and date are filled, because a card whose
        // answer box is clear stores no answer.
        Control<QCheckBox>(&dialog, VDlgRegisterOutgoing::kAnswerReceivedId)->click();
        Control<QLineEdit>(&dialog, VDlgRegisterOutgoing::kAnswerNoId)->setText(QStringLiteral("Вх-88"));
        SetDateTime(&dialog, VDlgRegisterOutgoing::kAnswerDateId, VDlgRegisterOutgoing::kAnswerTimeId,
                    QDate(2025, 3, 1), QTime(16, 45));
        Control<QComboBox>(&dialog, VDlgRegisterBase::kEncodingId)->setCurrentIndex(1);
        SetWorkingFolder(&dialog, QStringLiteral("/srv/исходящие"));
        Control<QCheckBox>(&dialog, VDlgRegisterBase::kImportantId)->setChecked(true);
        // Both the typed values and those the dialog filled in itself are kept here, and the
        // reopened card has to show the same.
        typed = CardFields(&dialog, fields);
        Click(&dialog, 1);
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    const VDocumentRecord stored = Record(hDoc);
    // Category 2 is the outgoing kind.
    EXPECT_EQ(stored.GetCategory(), 2);
    EXPECT_EQ(stored.GetRegNo(), QStringLiteral("Исх-17/3"));
    EXPECT_EQ(stored.GetCreated().GetLocalTime(), QDateTime(QDate(2025, 2, 11), QTime(9, 5)));
    EXPECT_EQ(stored.GetName(), QStringLiteral("Письмо о поставке"));
    EXPECT_EQ(stored.GetShortComment(), QStringLiteral("срочно"));
    EXPECT_EQ(stored.GetDocKind(), QStringLiteral("Письмо"));
    EXPECT_EQ(stored.GetCorrespondent(), QStringLiteral("ООО «Север»"));
    EXPECT_EQ(stored.GetSentTo(), QStringLiteral("Иванов, Петрова"));
    EXPECT_EQ(stored.GetPages(), 12);
    EXPECT_EQ(stored.GetCopies(), 3);
    EXPECT_EQ(stored.GetReplyToRegNo(), QStringLiteral("Вх-5"));
    EXPECT_EQ(stored.GetReplyRegNo(), QStringLiteral("Вх-88"));
    // The answer has a date of its own, separate from the creation date above; different values in
    // the two catch a mix-up of the pickers.
    EXPECT_EQ(stored.GetReplyDate().GetLocalTime(), QDateTime(QDate(2025, 3, 1), QTime(16, 45)));
    EXPECT_EQ(stored.GetEncoding(), GetCodePageCharsetName(1));
    EXPECT_EQ(stored.GetWorkingDir(), QStringLiteral("/srv/исходящие"));
    EXPECT_TRUE(stored.IsImportant());

    VDocumentRecord again = stored;
    VDlgRegisterOutgoing reopened(again, &source, path, result, VRegMode::Card);
    reopened.show();
    QApplication::processEvents();
    EXPECT_EQ(CardFields(&reopened, fields), typed);
    reopened.reject();
    // Storing the card twice over the same handle would still leave one document; a second one
    // would mean that OK had created instead of changed.
    EXPECT_EQ(Documents(folder).size(), 1);
}

// A card opened again and stored with OK after only its comment was changed
// leaves every other field on the server as it was: the answer's date and
// its box, times with their seconds, an encoding the list does not offer,
// a document of no kind.
TEST_F(RegistrationE2E, ACardStoredAgainChangesOnServerOnlyWhatWasTyped)
{
    const int32_t folder = NewFolder(QStringLiteral("Карточки повторно"));
    // One state of a card on the server. The flags choose the dialog and whether there is a file;
    // kind is the stored category, where 0 means none.
    struct Case
    {
        const char *what;
        bool outgoing;
        bool withFile;
        int kind;
        bool answerDate;
        QString answerNo;
        QString encoding;
    };
    // The second case has an answer number but no date, which separates the answer box from the
    // date. The blanks around the numbers are deliberate: they must survive the round trip
    // untouched.
    const Case cases[] = {
        {"outgoing with an answer", true, true, 2, true, QStringLiteral(" Вх-88 "), QStringLiteral("Windows-1251")},
        {"outgoing, answer number only", true, false, 2, false, QStringLiteral("Вх-90 "), QStringLiteral("UTF-8")},
        {"outgoing without an answer", true, true, 2, false, QString(), QString()},
        {"internal with a file", false, true, 3, false, QString(), QStringLiteral("UTF-8")},
        {"card of no kind", false, false, 0, false, QString(), QStringLiteral("KOI8-R")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Документ %1").arg(++n);
        const int32_t hDoc = c.withFile ? NewDocument(folder, name, "текст") : NewCard(folder, name);
        VDocumentRecord record = Record(hDoc);
        record.SetCategory(c.kind);
        record.SetShortComment(QStringLiteral("черновик"));
        record.SetDocKind(QStringLiteral(" Письмо "));
        // The 37 seconds are there to be lost by mistake: storing the card again without touching
        // the pickers must keep them.
        record.SetCreated(VServerTime::FromFields(2025, 2, 11, 6, 5, 37));
        record.SetReplyDate(c.answerDate ? VServerTime::FromFields(2025, 3, 1, 13, 45, 12) : VServerTime());
        record.SetReplyRegNo(c.answerNo);
        // Values as a server or another client may hold them: blanks at
        // their ends, and no page count (-1).
        record.SetRegNo(QStringLiteral(" %1 ").arg(70 + n));
        record.SetCorrespondent(QStringLiteral(" ООО «Север»"));
        record.SetSentTo(QStringLiteral("Иванов "));
        record.SetReplyToRegNo(QStringLiteral(" Вх-5 "));
        // Alternates by case: n is 1 in the first case, which gives -1, and 2 in the second, which
        // gives 4 pages.
        record.SetPages(n % 2 ? -1 : 4);
        record.SetCopies(2);
        record.SetEncoding(c.encoding);
        record.SetStoragePlace(QStringLiteral(" Шкаф 3 "));
        record.SetFlag(VDocumentRecord::FlagImportant, true);
        VDocumentRecord stored;
        VRequestStatus status;
        // The record already carries the handle of a document, so this call changes that document
        // instead of adding one. It prepares the state directly, without a dialog that might trim
        // the values.
        ASSERT_TRUE(Session().CreateDocument(record, stored, status)) << status.GetText().toStdString();
        QStringList expected = CardOnServer(Record(hDoc));
        // Makes sure that the blanks really reached the server. If they had been trimmed on the
        // way, the comparison at the end would pass without testing them.
        ASSERT_TRUE(expected.contains(QStringLiteral("reply to= Вх-5 ")));

        VDocumentRecord card = Record(hDoc);
        int source = -1;
        QString path;
        VCardResult result;
        // Held through the base class so that the steps after the choice are the same for both
        // kinds of card.
        std::unique_ptr<VDlgRegisterBase> dialog;
        if (c.outgoing)
            dialog = std::make_unique<VDlgRegisterOutgoing>(card, &source, path, result, VRegMode::Card);
        else
            dialog = std::make_unique<VDlgRegisterInternal>(card, &source, path, result, VRegMode::Card);
        ScriptedAnswerer answerer;
        dialog->show();
        QApplication::processEvents();
        if (c.outgoing) {
            // Either a date or a number counts as an answer. For the case with only a number, the
            // box is ticked and the date picker enabled, yet the picker shows no date.
            EXPECT_EQ(Control<QCheckBox>(dialog.get(), VDlgRegisterOutgoing::kAnswerReceivedId)->isChecked(),
                      c.answerDate || !c.answerNo.isEmpty());
            EXPECT_EQ(Control<QDateEdit>(dialog.get(), VDlgRegisterOutgoing::kAnswerDateId)->isEnabled(),
                      c.answerDate || !c.answerNo.isEmpty());
            // No date on record, none shown.
            EXPECT_EQ(Control<QDateEdit>(dialog.get(), VDlgRegisterOutgoing::kAnswerDateId)->text().trimmed().isEmpty(),
                      !c.answerDate);
            EXPECT_EQ(Control<QTimeEdit>(dialog.get(), VDlgRegisterOutgoing::kAnswerTimeId)->text().trimmed().isEmpty(),
                      !c.answerDate);
        }
        // Real key strokes extend the existing text, so "черновик" becomes "черновик 2" and no
        // other field is touched.
        QTest::keyClicks(Control<QLineEdit>(dialog.get(), VDlgRegisterBase::kCommentId), QStringLiteral(" 2"));
        Click(dialog.get(), 1);
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // The one permitted difference is applied to the earlier snapshot; the full comparison
        // that follows then exposes a change in another field.
        expected.replaceInStrings(QStringLiteral("comment=черновик"), QStringLiteral("comment=черновик 2"));
        EXPECT_EQ(CardOnServer(Record(hDoc)), expected);
    }
}

// "Получен ответ:" cleared on a card with an answer stores no answer at all,
// and the card opened again shows none: the box clear, no date in the
// pickers.
TEST_F(RegistrationE2E, ClearingTheAnswerBoxStoresNoAnswer)
{
    const int32_t folder = NewFolder(QStringLiteral("Ответы"));
    const int32_t hDoc = NewCard(folder, QStringLiteral("Письмо с ответом"));
    VDocumentRecord record = Record(hDoc);
    record.SetCategory(2);
    record.SetRegNo(QStringLiteral("Исх-1"));
    record.SetDocKind(QStringLiteral("Письмо"));
    record.SetCorrespondent(QStringLiteral("ООО «Север»"));
    record.SetReplyRegNo(QStringLiteral("Вх-88"));
    // An answer with both a number and a date, so that clearing the box can be seen to remove the
    // two together.
    record.SetReplyDate(VServerTime::FromFields(2025, 3, 1, 13, 45, 12));
    VDocumentRecord stored;
    VRequestStatus status;
    ASSERT_TRUE(Session().CreateDocument(record, stored, status)) << status.GetText().toStdString();

    // Opens the card the way the test needs it three times: shown, with pending events handled,
    // and owned by the caller.
    const auto open = [&](VDocumentRecord &card, VCardResult &result) {
        int source = -1;
        QString path;
        auto dialog = std::make_unique<VDlgRegisterOutgoing>(card, &source, path, result, VRegMode::Card);
        dialog->show();
        QApplication::processEvents();
        return dialog;
    };
    ScriptedAnswerer answerer;
    {
        VDocumentRecord card = Record(hDoc);
        VCardResult result;
        auto dialog = open(card, result);
        auto *box = Control<QCheckBox>(dialog.get(), VDlgRegisterOutgoing::kAnswerReceivedId);
        ASSERT_TRUE(box->isChecked());
        // The click goes near the left edge, on the indicator. By default QTest clicks the centre
        // of the widget, which may lie beyond the part of a wide check box that reacts.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        ASSERT_FALSE(box->isChecked());
        Click(dialog.get(), 1);
        EXPECT_EQ(answerer.Count(), 0) << answerer.LastText().toStdString();
    }
    // Read from the server again: neither the number nor the date may remain, even though the user
    // cleared only the box.
    EXPECT_TRUE(Record(hDoc).GetReplyRegNo().isEmpty());
    EXPECT_FALSE(Record(hDoc).GetReplyDate().IsValid());

    VDocumentRecord card = Record(hDoc);
    VCardResult result;
    auto dialog = open(card, result);
    EXPECT_FALSE(Control<QCheckBox>(dialog.get(), VDlgRegisterOutgoing::kAnswerReceivedId)->isChecked());
    EXPECT_TRUE(Control<QDateEdit>(dialog.get(), VDlgRegisterOutgoing::kAnswerDateId)->text().trimmed().isEmpty());
    EXPECT_TRUE(Control<QTimeEdit>(dialog.get(), VDlgRegisterOutgoing::kAnswerTimeId)->text().trimmed().isEmpty());
    // Ticked again and a number typed, still no date is made up; a click into
    // the date gives the present day to choose from.
    auto *box = Control<QCheckBox>(dialog.get(), VDlgRegisterOutgoing::kAnswerReceivedId);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    auto *number = Control<QLineEdit>(dialog.get(), VDlgRegisterOutgoing::kAnswerNoId);
    number->setText(QStringLiteral("Вх-91"));
    Click(dialog.get(), 1);
    // The number alone is stored as an answer; the date stays invalid instead of falling back to
    // the present day.
    EXPECT_EQ(Record(hDoc).GetReplyRegNo(), QStringLiteral("Вх-91"));
    EXPECT_FALSE(Record(hDoc).GetReplyDate().IsValid());
    card = Record(hDoc);
    // The assignment destroys the previous dialog, so box and number point to deleted controls
    // from here on and must not be used again.
    dialog = open(card, result);
    auto *date = Control<QDateEdit>(dialog.get(), VDlgRegisterOutgoing::kAnswerDateId);
    EXPECT_TRUE(date->text().trimmed().isEmpty());
    // The click lands on the text inside the picker, as a person's does.
    QWidget *text = date->childAt(QPoint(8, date->height() / 2));
    // childAt() returns null when no child lies at that point, which would make the click below
    // meaningless.
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
    // Compares with the present day when the check runs, so a run across midnight could see two
    // different days.
    EXPECT_EQ(date->date(), QDate::currentDate());
    dialog->reject();
}

// A card the server refuses stays open with what the user typed, and the
// box gives the server's reason.
TEST_F(RegistrationE2E, ARefusedCardKeepsTheDialogOpenAndSaysWhy)
{
    // The document is made here and removed further down by another session, so the refusal comes
    // from the server and not from a check inside the dialog.
    const int32_t folder = NewFolder(QStringLiteral("Отказ карточки"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Акт"), "текст");
    VDocumentRecord record = Record(hDoc);
    int source = -1;
    QString path;
    VCardResult result;
    VDlgRegisterInternal dialog(record, &source, path, result, VRegMode::Card);
    ScriptedAnswerer answerer;
    dialog.show();
    Control<QLineEdit>(&dialog, VDlgRegisterBase::kNameId)->setText(QStringLiteral("Акт сверки"));
    // Another session removes the document while the card is open.
    auto other = m_server.Login({"tcp", false, false}, QStringLiteral("admin"));
    // Uses the status of its own session, so the deletion leaves the state of the session under
    // test alone.
    ASSERT_TRUE(other->session->DeleteDocument(folder, hDoc, other->status)) << other->status.GetText().toStdString();
    Click(&dialog, 1);
    ASSERT_EQ(answerer.Count(), 1);
    // The box shows the reason itself as its whole text.
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Объект не найден."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The typed name is still in the field, not reset to the one on record, so the user loses
    // nothing by the refusal.
    EXPECT_EQ(Text(&dialog, VDlgRegisterBase::kNameId), QStringLiteral("Акт сверки"));
    dialog.reject();
}

// A working folder is an absolute path here: a relative one, or one in the
// drive-letter form of other systems, is refused with the text that says so;
// the card and the property pages use the same check and the same text.
TEST_F(RegistrationE2E, AWorkingFolderMustBeAnAbsolutePathAndTheRefusalSaysSo)
{
    const QString text = QStringLiteral("Неверный формат пути к каталогу.\nПуть должен быть полным, то есть начинаться "
                                        "с символа {b}/{n} (корень файловой системы)\nНапример: {b}/{n}home/"
                                        "<пользователь>/<путь>");
    struct Case
    {
        QString folder;
        bool accepted;
    };
    // An empty folder is accepted, since a document need not have one. The home shorthand "~/docs"
    // is refused like other relative paths, because it does not begin with the root.
    const Case cases[] = {{QString(), true},
                          {QStringLiteral("/srv/документы"), true},
                          {QStringLiteral("  /home/ivanov  "), true},
                          {QStringLiteral("документы/входящие"), false},
                          {QStringLiteral("C:\\Документы"), false},
                          {QStringLiteral("~/docs"), false}};
    QLineEdit field;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        ScriptedAnswerer answerer;
        // The blanks are removed here, before the call: the third case reaches the check as
        // "/home/ivanov". The result is tested together with the number of boxes, since acceptance
        // must be silent and a refusal must show one.
        EXPECT_EQ(VSheetHelpers::CheckWorkingDirDrive(&field, c.folder.trimmed()), c.accepted);
        EXPECT_EQ(answerer.Count(), c.accepted ? 0 : 1);
        if (!c.accepted)
            EXPECT_EQ(answerer.LastText(), text);
    }
    // The outgoing card checks the folder before anything is sent.
    const int32_t folder = NewFolder(QStringLiteral("Рабочий каталог"));
    const int32_t hDoc = NewDocument(folder, QStringLiteral("Ответ"), "текст");
    VDocumentRecord record = Record(hDoc);
    int source = -1;
    QString path;
    VCardResult result;
    VDlgRegisterOutgoing dialog(record, &source, path, result, VRegMode::Card);
    ScriptedAnswerer answerer;
    dialog.show();
    QApplication::processEvents();
    // A relative path, typed with the box ticked, so the folder is really taken into account when
    // OK is pressed.
    SetWorkingFolder(&dialog, QStringLiteral("документы/исходящие"));
    Click(&dialog, 1);
    ASSERT_EQ(answerer.Count(), 1);
    EXPECT_EQ(answerer.LastText(), text);
    EXPECT_TRUE(dialog.isVisible());
    // The record on the server still has no working folder, which shows that the refusal came
    // before the card was stored.
    EXPECT_TRUE(Record(hDoc).GetWorkingDir().isEmpty());
    dialog.reject();
}

// Both records are built locally, without a document on the server: the rename dialog only decides
// and returns a name and a comment.
TEST_F(RegistrationE2E, RenameRefusesHeldDocumentsAndBlankNames)
{
    VDocumentRecord held;
    held.SetName(QStringLiteral("Смета"));
    // The holder is the test's own user, which is why the message says that the document is held
    // by "you".
    held.SetHolderId(m_client->userId);
    {
        ScriptedAnswerer answerer;
        VDlgRenameDocument dialog(&held);
        // Nothing was arranged to close a modal dialog, so exec() has to return by itself after
        // the message; if the dialog opened in spite of the holder, the test would hang here.
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        ASSERT_EQ(answerer.Count(), 1);
        EXPECT_EQ(answerer.LastText(),
                  QStringLiteral("Документ {b}Смета{n} нельзя переименовать, так как он занят Вами для редактирования."));
    }
    VDocumentRecord free;
    free.SetName(QStringLiteral("Смета"));
    free.SetShortComment(QStringLiteral("старый"));
    VDlgRenameDocument dialog(&free);
    ScriptedAnswerer answerer;
    dialog.show();
    // Three blanks are not empty as a string, so this checks that the name is trimmed before it is
    // judged.
    Control<QLineEdit>(&dialog, VDlgRenameDocument::kNewNameId)->setText(QStringLiteral("   "));
    Click(&dialog, 1);
    EXPECT_EQ(answerer.LastText(), QStringLiteral("Название документа не должно быть пустым"));
    EXPECT_TRUE(dialog.isVisible());
    Control<QLineEdit>(&dialog, VDlgRenameDocument::kNewNameId)->setText(QStringLiteral("  Смета 2026 "));
    Control<QLineEdit>(&dialog, VDlgRenameDocument::kCommentId)->setText(QStringLiteral(" новый "));
    Click(&dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The accessors give the texts without the blanks at their ends; the blank inside "Смета 2026"
    // stays.
    EXPECT_EQ(dialog.NewName(), QStringLiteral("Смета 2026"));
    EXPECT_EQ(dialog.Comment(), QStringLiteral("новый"));
}

// The rename and new-document dialogs show the icon of the document's type,
// as the other document dialogs do.
TEST_F(RegistrationE2E, RenameAndNewDocumentShowTheDocumentIcon)
{
    const QString source = WriteFile(QStringLiteral("Заявка.txt"), "текст");
    // The extension ".zzq" belongs to no known type and still has to produce an icon.
    for (const QString &extension : {QStringLiteral(".txt"), QStringLiteral(".rtf"), QStringLiteral(".zzq")}) {
        SCOPED_TRACE(extension.toStdString());
        VDocumentRecord record;
        record.SetName(QStringLiteral("Смета"));
        record.SetExtension(extension);
        record.SetVersion(1);
        VDlgRenameDocument dialog(&record);
        dialog.show();
        auto *icon = Control<QLabel>(&dialog, VDlgRenameDocument::kIconId);
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
    }
    int kind = 3;
    // Here the icon follows from the given source file, as there is no record to take an extension
    // from.
    VDlgNewDocument dialog(&kind, nullptr, NewFolder(QStringLiteral("Папка значка")), source);
    dialog.show();
    auto *icon = Control<QLabel>(&dialog, VDlgNewDocument::kIconId);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
}

// The rename dialog shows the current name whole, however long it is.
TEST_F(RegistrationE2E, RenameShowsALongCurrentNameWhole)
{
    const QString shortName = QStringLiteral("Смета");
    const QString longName = QStringLiteral("Запрос о поставке оборудования для отдела документационного обеспечения "
                                            "управления и архива предприятия");
    // Three lengths: a single word, a name that takes more than a hundred characters, and that
    // name twice over, so that the label has to grow further.
    for (const QString &name : {shortName, longName, longName + u' ' + longName}) {
        SCOPED_TRACE(name.size());
        VDocumentRecord record;
        record.SetName(name);
        record.SetExtension(QStringLiteral(".txt"));
        VDlgRenameDocument dialog(&record);
        dialog.show();
        QApplication::processEvents();
        auto *current = Control<QLabel>(&dialog, VDlgRenameDocument::kCurrentNameId);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->text(), name + QStringLiteral(".txt"));
        EXPECT_EQ(UiTest::ClippedTexts(&dialog), QStringList());
        // heightForWidth() is meaningful only for wrapped text: the height needed at the present
        // width must not exceed the height the label has.
        if (current->wordWrap())
            EXPECT_LE(current->heightForWidth(current->width()), current->height());
        // Nothing overlaps the name, and the dialog holds every field.
        const QWidget *nameLabel = Control<QLineEdit>(&dialog, VDlgRenameDocument::kNewNameId);
        // Leaves at least 24 pixels between the current name and the field for the new one, so the
        // label cannot grow into it.
        EXPECT_LE(current->geometry().bottom(), nameLabel->geometry().top() - 24);
        for (const QWidget *child : dialog.findChildren<QWidget *>())
            if (child->isVisibleTo(&dialog)) {
                // Hidden children are skipped, because their positions do not matter to the user.
                EXPECT_LE(child->geometry().bottom(), dialog.height());
            }
    }
}

// The kind chosen in one dialog becomes the preset of the next, ahead of the kind the caller
// passes in.
TEST_F(RegistrationE2E, NewDocumentKindIsRememberedForTheRun)
{
    const int32_t folder = NewFolder(QStringLiteral("Папка вида"));
    // The choice outlives a single dialog, so one made by an earlier test has to be cleared before
    // the first step.
    VDlgNewDocument::ForgetChoice();
    const struct
    {
        int given;
        int click;     // 0: none
        // In the first step nothing is remembered and the given 2 stands. The second and third
        // steps choose by a click. In the last step 3 is given and nothing clicked, yet 2 is
        // written, because the third step left the outgoing kind behind.
        int expected;  // the kind written
    } steps[] = {{2, 0, 2}, {3, VDlgNewDocument::kInternalId, 3}, {1, VDlgNewDocument::kOutgoingId, 2}, {3, 0, 2}};
    for (const auto &step : steps) {
        // The dialog receives the address of this variable, so it carries the preset in and the
        // chosen kind out.
        int kind = step.given;
        VDlgNewDocument dialog(&kind, nullptr, folder, QString());
        dialog.show();
        QApplication::processEvents();
        // Looked up without Control, so a dialog that has no folder label does not fail the test.
        if (auto *label = FindControlAs<QLabel>(&dialog, VDlgNewDocument::kFolderNameId)) {
            EXPECT_EQ(label->text(), QStringLiteral("Папка вида"));
        }
        if (step.click != 0)
            Click(&dialog, step.click);
        Click(&dialog, 1);
        EXPECT_EQ(kind, step.expected);
    }
}

} // namespace
